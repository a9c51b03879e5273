#pragma once

#include <QString>

namespace vexa {

// Where the per-user folders live; filled from the environment, replaced in tests.
struct PathEnvironment
{
    QString configHome;  // e.g. ~/.config
    QString picturesDir; // e.g. ~/Pictures
    QString runtimeDir;  // $XDG_RUNTIME_DIR, may be empty
    QString tempDir;     // fallback for the private temp folder
    static PathEnvironment fromSystem();
};

// Paths the program derives from its own location. Folders end with '/'.
struct AppPaths
{
    QString programFolder;  // the executable's folder
    QString baseName;       // executable name without extension ("vexa-player")
    QString settingsFile;   // beside the executable when that folder is writable, else the config folder
    QString captureFolder;  // same rule: "capture" beside the executable, else ~/Pictures/Vexa Player/capture
    QString tempFolder;     // private per-user folder, mode 0700
    QString registryFile;   // the registry stand-in

    static AppPaths derive(const QString &executablePath, const PathEnvironment &env);
    static AppPaths forThisProgram();
};

// True when a file can be created in the folder (tried for real: root passes every mode check).
bool isFolderWritable(const QString &folder);

// Creates the folder with mode 0700 or accepts an existing one owned by this user, and makes
// it 0700. Returns the usable folder ('/'-terminated): the given one, or a fresh random one
// beside it when the given path belongs to someone else or is not a folder.
QString ensurePrivateFolder(const QString &folder);

} // namespace vexa
