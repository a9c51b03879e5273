// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace vexa {

// Problems of one load, each said once, in the order they were met.
class ProblemList
{
public:
    void add(const QString &problem);
    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
    QSet<QString> m_seen;
};

// A name read from a folder, safe to show: control bytes and undecodable bytes as \xNN.
QString printableName(const QByteArray &name);

// A name that may become part of a path under the source: not "." or "..", no '/', '\', "..",
// control bytes, markup brackets or bytes that do not decode (such a name could not be opened
// again by its text).
bool isSafeName(const QString &name);

struct ScannedFile
{
    QString folder; // relative to the source, '/' separated; empty for the source itself
    QString name;

    QString path() const { return folder.isEmpty() ? name : folder + u'/' + name; }
};

// The files under a source folder, as far as footage is laid out (a few folders deep). Names
// are checked as they are read; a link is followed only while it stays inside the source.
struct FolderScan
{
    static constexpr int kMaxDepth = 4;
    static constexpr int kMaxFiles = 200000;

    QString root;           // the source path, ending with '/'
    QStringList rootWords;  // names of the folders the source is (nearest last), for layouts chosen inside
    std::vector<ScannedFile> files; // folder by folder, each folder's names sorted

    // The folder names from the outside in: rootWords, then the file's own folders.
    QStringList folderWords(const ScannedFile &file) const;
};

FolderScan scanFolder(const QString &sourcePath, ProblemList &problems, int maxDepth = FolderScan::kMaxDepth);

// Telemetry files beside the video, found by folder and base name (case-insensitive).
class SidecarIndex
{
public:
    explicit SidecarIndex(const FolderScan &scan);
    // Relative paths of the sidecars whose path without extension is `base`.
    QStringList find(const QString &base) const { return m_byBase.value(base.toLower()); }
    static bool isSidecarName(const QString &name);

private:
    QHash<QString, QStringList> m_byBase;
};

// The extension in lower case, without its full stop; empty for none.
QString lowerSuffix(const QString &name);
// The name or path without its extension.
QString withoutSuffix(const QString &name);
// mp4, mov or ts, in any case.
bool isVideoName(const QString &name);

} // namespace vexa
