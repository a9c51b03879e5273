// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PlayerApp.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/SingleInstance.h"
#include "core/StartupTrace.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/window/PlainMessage.h"
#include "maps/window/SmallMapWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinArt.h"
#include "streamsource/StreamDataSource.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace {

bool debugWanted()
{
    return qgetenv("VEXA_DEBUG") == "1";
}

// Every Qt and web engine diagnostic off; our own messages are warnings of the default category.
constexpr char kQuietLoggingRules[] = "*.debug=false\n"
                                      "*.info=false\n"
                                      "qt.*=false\n"
                                      "js=false\n";

void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

// GStreamer's sound sinks probe ALSA for a card that may not exist, and ALSA prints every failed
// probe. Its error handler is process-wide: set it in the library GStreamer will load (we do not
// link it; without it there is nothing to hush).
void hushAlsa()
{
    using ErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
    void *alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        return;
    auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler)
        setHandler(ignoreAlsaError);
    // Kept loaded: the handler must outlive every sink.
}

// Qt's own fatal messages run over many lines: the first says it. A display that cannot be
// reached ends in Qt's advice to reinstall, which would mislead: say what failed instead.
void quietMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QString line = message.section(u'\n', 0, 0).trimmed();
    // What a window system cannot do (the offscreen one cannot raise a window): nothing a user
    // can act on, and nothing failed.
    if (type == QtWarningMsg && line.startsWith(u"This plugin does not support"_qs))
        return;
    // The web engine finds no OpenGL for the window system (offscreen, some machines without a
    // graphics driver) and draws the maps in software: nothing failed either.
    if (type == QtWarningMsg && line == u"No suitable graphics backend found")
        return;
    if (type != QtFatalMsg || line.startsWith(u"vexa-player"_qs)) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        return;
    }
    if (line.contains(u"no Qt platform plugin could be initialized"_qs)) {
        const QByteArray display = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? qgetenv("DISPLAY")
                                                                                  : qgetenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "vexa-player: cannot open a window on display %s\n", display.constData());
        std::_Exit(1);
    }
    std::fprintf(stderr, "vexa-player: %s\n", qPrintable(line));
}

// Once per start, whatever setting fails to be written.
void tellSettingsNotKept(const QString &path, const QString &reason)
{
    static bool told = false;
    if (told)
        return;
    told = true;
    const QString why = reason.isEmpty() ? QString() : u" ("_qs + reason + u')';
    std::fprintf(stderr, "vexa-player: cannot write %s%s: settings will not be kept\n", qPrintable(path),
                 qPrintable(why));
}

// With VEXA_STARTUP_TRACE set: the moments that bench/startup times, each the first of its kind.
void traceMoments(MainWindow &dlg)
{
    if (qEnvironmentVariableIsEmpty("VEXA_STARTUP_TRACE"))
        return;
    vexa::afterFirstPaint(&dlg, [] { vexa::traceStartup("paint"); });
    const auto once = Qt::SingleShotConnection;
    QObject::connect(&dlg, &MainWindow::catalogueLoaded, &dlg, [] { vexa::traceStartup("list"); }, once);
    QObject::connect(dlg.smallMap(), &MapWindow::pageShown, &dlg, [] { vexa::traceStartup("map"); }, once);
    QObject::connect(dlg.videoView(), &VideoView::frameShown, &dlg, [] { vexa::traceStartup("picture"); }, once);
}

} // namespace

void PlayerApp::boundHeapArenas()
{
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 2);
}

bool PlayerApp::prepareProcess(int argc, char **argv)
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("vexa-player: running as root, so the web engine runs without its sandbox\n", stderr);
    }
    if (debugWanted())
        return true;
    const bool platformChosen = std::any_of(argv, argv + argc, [](const char *arg) {
        return std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "--platform") == 0;
    });
    if (!platformChosen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("vexa-player: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n",
                   stderr);
        return false;
    }
    // A maintainer's QT_LOGGING_RULES still win over these.
    QLoggingCategory::setFilterRules(QLatin1String(kQuietLoggingRules));
    qInstallMessageHandler(quietMessageHandler);
    // The engine's own processes log to the terminal too; only their fatal errors stay.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level"))
        flags += " --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // OpenAL, the sound sinks' last resort, reports its failed probes unless told not to.
    if (!qEnvironmentVariableIsSet("ALSOFT_LOGLEVEL"))
        qputenv("ALSOFT_LOGLEVEL", "0");
    hushAlsa();
    return true;
}

PlayerApp::PlayerApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(u"vexa-player"_qs);
    setApplicationDisplayName(u"Vexa PC Player"_qs);
    setApplicationVersion(u"1.1"_qs);
    setWindowIcon(QIcon(u":/icon/128"_qs));
    // Ties the windows to the installed desktop entry (Wayland's app id, the task bar's icon).
    setDesktopFileName(QStringLiteral(VEXA_APP_ID));
}

int PlayerApp::start()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Viewer for the recordings of a Vexa dashboard camera card."_qs);
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption langOption(u"lang"_qs, u"Interface language: ko, en, ja or zh."_qs, u"code"_qs);
    parser.addOption(langOption);
    parser.addPositionalArgument(u"source"_qs, u"Card, card image folder or recordings folder to open."_qs,
                                 u"[SOURCE]"_qs);
    parser.process(*this);
    // The stream source lives inside the program; a failure shows in the start-up check.
    vexa::registerStreamSource();

    vexa::AppPaths paths = vexa::AppPaths::forThisProgram();
    paths.tempFolder = vexa::ensurePrivateFolder(paths.tempFolder);
    vexa::IniFile::setWriteFailureHandler(tellSettingsNotKept);
    if (!vexa::IniFile(paths.settingsFile).canWrite())
        tellSettingsNotKept(paths.settingsFile, QString());
    vexa::SkinArt::setOverrideFolder(paths.skinFolder());

    vexa::SingleInstance instance(paths.tempFolder);
    if (!instance.acquire()) {
        vexa::plainMessage(nullptr, u"이미 실행중입니다"_qs, QMessageBox::NoIcon);
        return 1;
    }

    MainWindow::StartOptions options;
    options.paths = paths;
    if (parser.isSet(langOption)) {
        options.language = vexa::languageFromCode(parser.value(langOption));
        if (options.language < 0) {
            qWarning("vexa-player: unknown language '%s' (use ko, en, ja or zh)",
                     qPrintable(parser.value(langOption)));
            return 2;
        }
    }
    if (!parser.positionalArguments().isEmpty())
        options.source = parser.positionalArguments().constFirst();

    MainWindow dlg(options);
    traceMoments(dlg);
    // For checks of an installation: say what the first load listed, then end.
    if (qEnvironmentVariableIsSet("VEXA_EXIT_AFTER_LOAD")) {
        QObject::connect(&dlg, &MainWindow::catalogueLoaded, &dlg, [&dlg](int count) {
            std::printf("vexa-player: listed %d recordings\n", count);
            std::fflush(stdout);
            dlg.done(0);
        });
    }
    // The window settles the language (the command line, else its settings file).
    installQtTranslations(dlg.languageIndex());
    dlg.exec();
    return 0;
}

bool PlayerApp::installQtTranslations(int lang)
{
    static const char *const kLocales[] = {"ko", "en", "ja", "zh_CN"};
    removeTranslator(&m_qtTranslator);
    if (lang < 0 || lang >= int(std::size(kLocales)))
        return false;
    // "qt_<locale>" names the catalogues of every Qt module the system has translated.
    if (!m_qtTranslator.load(u"qt_"_qs + QLatin1String(kLocales[lang]),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return installTranslator(&m_qtTranslator);
}
