// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vexa {

// Where the per-user folders live; filled from the environment, replaced in tests.
struct PathEnvironment
{
    QString configHome;  // e.g. ~/.config
    QString picturesDir; // e.g. ~/Pictures
    QString runtimeDir;  // $XDG_RUNTIME_DIR, may be empty or unusable
    QString tempDir;     // fallback for the private temp folder
    static PathEnvironment fromSystem();
};

// Paths the program derives from its own location. Folders end with '/'.
struct AppPaths
{
    QString programFolder;  // the executable's folder
    QString baseName;       // executable name without extension ("vexa-player")
    QString dataFolder;     // an installed program's own files (<prefix>/share/vexa-player/); empty elsewhere
    QString settingsFile;   // beside a portable executable in a writable folder, else the config folder
    QString captureFolder;  // same rule: "capture" beside the executable, else ~/Pictures/Vexa Player/capture
    QString tempFolder;     // private per-user folder, mode 0700: in the runtime folder, else the fallback
    QString registryFile;   // the registry stand-in

    static AppPaths derive(const QString &executablePath, const PathEnvironment &env);
    static AppPaths forThisProgram();

    // An installed program keeps nothing beside itself, even where it could write (as root).
    bool isInstalled() const { return !dataFolder.isEmpty(); }
    // Where a designer's numbered PNGs replace the built-in skin art.
    QString skinFolder() const { return (isInstalled() ? dataFolder : programFolder) + u"skin"_qs; }
};

// The data folder seen from the executable's folder in the install layout ("../share/vexa-player").
QString installedDataFromProgram();

// True when a file can be created in the folder (tried for real: root passes every mode check).
bool isFolderWritable(const QString &folder);

// True when the folder can serve as this user's runtime folder: a folder (not a link) owned by
// this user with mode 0700, which is what Qt and the runtime folder's standard ask.
bool isRuntimeFolderUsable(const QString &folder);

// The private temp folder when there is no usable runtime folder: <temp>/vexa-player-<uid>/.
QString fallbackTempFolder(const QString &tempDir);

// Gives this process a usable $XDG_RUNTIME_DIR before Qt starts, which otherwise warns at every
// start when it is unset or stale (a folder of an ended session, another user's, or too open):
// the fallback temp folder, created private, then stands in for it. Returns the folder now set.
QString settleRuntimeFolder();

// Creates the folder with mode 0700 or accepts an existing one owned by this user, and makes
// it 0700. Returns the usable folder ('/'-terminated): the given one, or a fresh random one
// beside it when the given path belongs to someone else or is not a folder.
QString ensurePrivateFolder(const QString &folder);

} // namespace vexa
