// SPDX-License-Identifier: GPL-3.0-or-later
// The application object's start-up: Qt's own texts in the program's language, a runtime folder
// that Qt accepts without a warning whatever the session left behind, and one instance per user.
#include "core/AppPaths.h"
#include "app/window/PlayerApp.h"
#include "support/BoxAnswerer.h"

#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexa;

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value, bool set = true)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// What $XDG_RUNTIME_DIR holds in a row: nothing, or a path made in the scratch folder.
enum class Runtime { Unset, Missing, File, TooOpen, OtherUsers, Usable };

QString makeRuntime(Runtime kind, const QString &scratch)
{
    const QString path = scratch + u"/run"_qs;
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Runtime::Unset:
        return QString();
    case Runtime::Missing:
        return path;
    case Runtime::File: {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        return path;
    }
    case Runtime::TooOpen:
        ::mkdir(native.constData(), 0755);
        ::chmod(native.constData(), 0755);
        return path;
    case Runtime::OtherUsers:
        ::mkdir(native.constData(), 0700);
        if (::chown(native.constData(), ::geteuid() + 1000, ::getegid()) != 0)
            return QString();
        return path;
    case Runtime::Usable:
        ::mkdir(native.constData(), 0700);
        return path;
    }
    return QString();
}

} // namespace

class TstApplication : public QObject
{
    Q_OBJECT
private slots:
    void qtTranslations_data();
    void qtTranslations();
    void runtimeFolder_data();
    void runtimeFolder();
    void quietStart_data();
    void quietStart();
    void secondInstanceRefused();
};

void TstApplication::qtTranslations_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lookIn"); // QFileDialog's "Look in:"
    QTest::newRow("Korean") << 0 << u"ko"_qs << QString::fromUtf16(u"다음에서 찾기:");
    QTest::newRow("English") << 1 << QString() << u"Look in:"_qs;
    QTest::newRow("Japanese") << 2 << u"ja"_qs << QString::fromUtf16(u"アドレス:");
    QTest::newRow("Chinese") << 3 << u"zh_CN"_qs << QString::fromUtf16(u"查找范围：");
}

void TstApplication::qtTranslations()
{
    QFETCH(int, lang);
    QFETCH(QString, locale);
    QFETCH(QString, lookIn);
    auto *app = qobject_cast<PlayerApp *>(qApp);
    QVERIFY(app);
    // Qt itself needs no English catalogue; the Debian one is empty and so not installed.
    QCOMPARE(app->installQtTranslations(lang), !locale.isEmpty());
    QCOMPARE(app->qtTranslator().language(), locale);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    // The standard dialogs follow: the folder chooser's label in that language.
    QFileDialog dialog(nullptr, QString(), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    QCOMPARE(dialog.labelText(QFileDialog::LookIn), lookIn);
}

void TstApplication::runtimeFolder_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<bool>("kept");
    QTest::newRow("unset") << Runtime::Unset << false;
    QTest::newRow("missing folder") << Runtime::Missing << false;
    QTest::newRow("a file") << Runtime::File << false;
    QTest::newRow("mode 0755") << Runtime::TooOpen << false;
    if (::geteuid() == 0)
        QTest::newRow("another user's") << Runtime::OtherUsers << false;
    QTest::newRow("usable") << Runtime::Usable << true;
}

void TstApplication::runtimeFolder()
{
    QFETCH(Runtime, runtime);
    QFETCH(bool, kept);
    QTemporaryDir scratch;
    const QString given = makeRuntime(runtime, scratch.path());
    QVERIFY(runtime == Runtime::Unset || !given.isEmpty());
    ScopedEnv tmp("TMPDIR", QFile::encodeName(scratch.path()));
    ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(given), runtime != Runtime::Unset);

    const QString fallback = fallbackTempFolder(scratch.path());
    const QString settled = settleRuntimeFolder();
    QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), settled);
    QVERIFY(isRuntimeFolderUsable(settled));
    QCOMPARE(settled, kept ? given : QDir::cleanPath(fallback));

    // The program's temp folder: inside a usable runtime folder, else the fallback itself.
    PathEnvironment env{scratch.path(), scratch.path(), settled, scratch.path()};
    const AppPaths paths = AppPaths::derive(scratch.filePath(u"vexa-player"_qs), env);
    QCOMPARE(paths.tempFolder, kept ? given + u"/vexa-player/"_qs : fallback);
}

void TstApplication::quietStart_data()
{
    runtimeFolder_data();
}

void TstApplication::quietStart()
{
    QFETCH(Runtime, runtime);
    QTemporaryDir scratch;
    const QString given = makeRuntime(runtime, scratch.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_qs, scratch.path());
    if (runtime == Runtime::Unset)
        env.remove(u"XDG_RUNTIME_DIR"_qs);
    else
        env.insert(u"XDG_RUNTIME_DIR"_qs, given);
    QProcess player;
    player.setProcessEnvironment(env);
    player.start(qEnvironmentVariable("VEXA_PLAYER"), {u"--version"_qs});
    QVERIFY(player.waitForFinished(60000));
    QCOMPARE(player.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    QVERIFY2(!errors.contains(u"QStandardPaths"_qs) && !errors.contains(u"XDG_RUNTIME_DIR"_qs), qPrintable(errors));
}

// A running program holds the lock; the second start runs in this process, where its box can be
// answered.
void TstApplication::secondInstanceRefused()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_qs, dir.path());
    env.insert(u"XDG_CONFIG_HOME"_qs, dir.filePath(u"config"_qs));
    env.insert(u"HOME"_qs, dir.path());
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    const QString player = qEnvironmentVariable("VEXA_PLAYER");
    QVERIFY(QFile::exists(player));

    // The first instance holds the lock once its file appears.
    const QString runtime = dir.filePath(u"vexa-player"_qs);
    QVERIFY(QDir().mkpath(runtime));
    QFileSystemWatcher watcher({runtime});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(player, {});
    QVERIFY(first.waitForStarted());
    while (!QFile::exists(runtime + u"/KLOR_Vexa.lock"_qs))
        QVERIFY(changed.wait(20000));

    ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_qs)));
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    BoxAnswerer boxes;
    auto *app = qobject_cast<PlayerApp *>(qApp);
    QVERIFY(app);
    QCOMPARE(app->start(), 1);
    QCOMPARE(boxes.texts(), QStringList{QString::fromUtf16(u"이미 실행중입니다")});

    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // The program's own command line stays empty: start() reads it, the test runner reads argv.
    int appArgc = 1;
    PlayerApp app(appArgc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
