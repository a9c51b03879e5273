// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa {
namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

QString installedDataFromProgram()
{
    // The data folder's path relative to the program's folder, fixed at build time.
    return QStringLiteral(VEXA_DATA_FROM_BIN); // from the install directories (cmake/VexaInstall.cmake)
}

PathEnvironment PathEnvironment::fromSystem()
{
    PathEnvironment env;
    env.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    env.picturesDir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    env.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    env.tempDir = QDir::tempPath();
    return env;
}

// Tests writing by really creating a temporary file, which QTemporaryFile removes when it goes out
// of scope.
bool isFolderWritable(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(withSlash(folder) + u".vexa-write-test-XXXXXX"_qs);
    return probe.open();
}

// lstat does not follow a symbolic link. The folder must be a directory owned by the effective
// user with mode exactly 0700.
bool isRuntimeFolderUsable(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    struct stat st{};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

QString fallbackTempFolder(const QString &tempDir)
{
    // For example, /tmp and uid 1000 give /tmp/vexa-player-1000/.
    return withSlash(QDir::cleanPath(tempDir)) + u"vexa-player-"_qs + QString::number(::geteuid()) + u'/';
}

// Exports the fallback so later readers of XDG_RUNTIME_DIR see it. The old value is kept when no
// private folder could be made.
QString settleRuntimeFolder()
{
    const QString current = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isRuntimeFolderUsable(current))
        return current;
    const QString fallback = ensurePrivateFolder(fallbackTempFolder(QDir::tempPath()));
    if (fallback.isEmpty())
        return current;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::cleanPath(fallback)));
    return QDir::cleanPath(fallback);
}

QString ensurePrivateFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(folder);
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st{};
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        if ((st.st_mode & 0777) != 0700)
            ::chmod(native.constData(), 0700);
        return withSlash(path);
    }
    // Someone else holds the name: never share it, take an unpredictable one instead.
    QByteArray pattern = native + "-XXXXXX";
    if (char *made = ::mkdtemp(pattern.data()))
        return withSlash(QFile::decodeName(made));
    // Empty when even a unique folder could not be made.
    return QString();
}

AppPaths AppPaths::derive(const QString &executablePath, const PathEnvironment &env)
{
    const QFileInfo exe(executablePath);
    AppPaths p;
    p.programFolder = withSlash(exe.absolutePath());
    p.baseName = exe.completeBaseName();

    // The install layout puts the program's own files at a fixed place beside its bin folder; a
    // build tree or an unpacked copy has none and stays portable.
    const QFileInfo data(p.programFolder + installedDataFromProgram());
    if (data.isDir())
        p.dataFolder = withSlash(QDir::cleanPath(data.absoluteFilePath()));

    const QString configFolder = withSlash(env.configHome) + u"vexa-player/"_qs;
    // Portable only when not installed and the program's folder is writable; settings and captures
    // then sit beside the program.
    const bool portable = !p.isInstalled() && isFolderWritable(p.programFolder);
    p.settingsFile = (portable ? p.programFolder : configFolder) + p.baseName + u".ini"_qs;
    p.captureFolder = portable ? p.programFolder + u"capture/"_qs
                               : withSlash(env.picturesDir) + u"Vexa Player/capture/"_qs;
    p.registryFile = configFolder + u"registry.ini"_qs;

    // The fallback may itself stand in as the runtime folder (settleRuntimeFolder): then it is
    // the temp folder, as without one.
    const QString fallback = fallbackTempFolder(env.tempDir);
    // The runtime folder is used only when it passes the ownership check and is not the fallback
    // itself, as after settleRuntimeFolder.
    if (isRuntimeFolderUsable(env.runtimeDir) && withSlash(QDir::cleanPath(env.runtimeDir)) != fallback)
        p.tempFolder = withSlash(env.runtimeDir) + u"vexa-player/"_qs;
    else
        p.tempFolder = fallback;
    return p;
}

AppPaths AppPaths::forThisProgram()
{
    return derive(QCoreApplication::applicationFilePath(), PathEnvironment::fromSystem());
}

} // namespace vexa
