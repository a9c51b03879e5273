// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vexa {
namespace {

// Lists the files under a source folder with POSIX directory calls, depth first, and reports what
// it refuses to a ProblemList. scanFolder gives the root a trailing '/' and keeps the last
// kRootWords folder names of its absolute path. It then runs one Walker from the empty relative
// folder. The Walker appends each folder's sorted files to the FolderScan before descending into
// its sorted subfolders, and keeps one visited set and one real root for the whole walk. A name is
// accepted only if it round-trips through the local 8-bit encoding and passes isSafeName, and a
// link counts only while its resolved target stays under the real root.
constexpr int kRootWords = 3;

// One accepted directory entry: its raw bytes, its decoded name, and whether it is treated as a
// folder (a link is classified by its target).
struct Entry
{
    QByteArray bytes;
    QString name;
    bool directory = false;
};

// The source itself is the empty folder, so a path directly under it gets no leading '/'.
QString joined(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// The real path of a link's target, or empty when it cannot be resolved.
QByteArray realPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

// The check on the byte after the prefix keeps a root of /a/b from claiming /a/bc. A root of "/"
// contains every path.
bool inside(const QByteArray &path, const QByteArray &root)
{
    return root == "/" || path == root || (path.startsWith(root) && path.at(root.size()) == '/');
}

class Walker
{
public:
    // The root's real path is resolved once. If it cannot be resolved it stays empty, and every
    // link is then refused.
    Walker(FolderScan &scan, ProblemList &problems, int maxDepth)
        : m_scan(scan), m_problems(problems), m_maxDepth(maxDepth)
    {
        m_rootBytes = QFile::encodeName(scan.root);
        m_realRoot = realPath(m_rootBytes);
    }

    // The root is depth 0, so with maxDepth 4 the walk lists files down to four folders below the
    // root.
    void walk(const QString &folder, int depth)
    {
        const QByteArray dirBytes = m_rootBytes + QFile::encodeName(folder);
        struct stat st{};
        // stat follows links, so a folder reached twice, directly or through a link, shows the
        // same device and inode and is walked only once; this also stops link loops.
        if (::stat(dirBytes.constData(), &st) != 0 || !m_visited.insert({st.st_dev, st.st_ino}).second)
            return;
        DIR *dir = ::opendir(dirBytes.constData());
        if (!dir) {
            m_problems.add(u"folder cannot be read: %1: %2"_qs.arg(folder.isEmpty() ? u"."_qs : folder,
                                                                   QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        std::vector<Entry> entries;
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray bytes(e->d_name);
            if (bytes.startsWith('.')) // ".", "..", hidden files and the resource forks of other systems
                continue;
            const QString name = QFile::decodeName(bytes);
            // A name whose bytes do not come back unchanged after decoding could not be opened
            // again by its text, so it is refused and shown with its bytes escaped.
            if (QFile::encodeName(name) != bytes || !isSafeName(name)) {
                m_problems.add(u"name refused: "_qs + joined(folder, printableName(bytes)));
                continue;
            }
            std::optional<bool> directory = kindOf(::dirfd(dir), e, dirBytes, bytes, folder, name);
            if (directory)
                entries.push_back({bytes, name, *directory});
        }
        ::closedir(dir);
        // Sorting by decoded name makes the listing independent of the order readdir returns
        // entries in.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
        for (const Entry &e : entries) {
            if (e.directory)
                continue;
            // The limit ends this folder and its subfolders. Callers further up the recursion keep
            // going and hit the same limit, and ProblemList keeps the message only once.
            if (int(m_scan.files.size()) >= FolderScan::kMaxFiles) {
                m_problems.add(u"more than %1 files: the rest are not listed"_qs.arg(FolderScan::kMaxFiles));
                return;
            }
            m_scan.files.push_back({folder, e.name});
        }
        // This folder's files are already listed; only the descent stops here.
        if (depth >= m_maxDepth)
            return;
        for (const Entry &e : entries) {
            if (e.directory)
                walk(joined(folder, e.name), depth + 1);
        }
    }

private:
    // True for a folder, false for a file, nothing for what is neither or leads out of the source.
    std::optional<bool> kindOf(int dirFd, const dirent *e, const QByteArray &dirBytes, const QByteArray &bytes,
                               const QString &folder, const QString &name)
    {
        // Some file systems report DT_UNKNOWN. fstatat then reads the type without following a
        // link, so links still pass the check below. Sockets, pipes and devices end as nothing and
        // are dropped without a message.
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st{};
            if (::fstatat(dirFd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return std::nullopt;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
        }
        if (type == DT_DIR)
            return true;
        if (type == DT_REG)
            return false;
        if (type != DT_LNK)
            return std::nullopt;
        // The link is resolved fully and accepted only if its final target lies inside the real
        // root; a stat of that target then decides folder or file.
        const QByteArray target = realPath(dirBytes + '/' + bytes);
        if (target.isEmpty() || m_realRoot.isEmpty() || !inside(target, m_realRoot)) {
            m_problems.add(u"link out of the folder refused: "_qs + joined(folder, name));
            return std::nullopt;
        }
        struct stat st{};
        if (::stat(target.constData(), &st) != 0)
            return std::nullopt;
        if (S_ISDIR(st.st_mode))
            return true;
        if (S_ISREG(st.st_mode))
            return false;
        return std::nullopt;
    }

    FolderScan &m_scan;
    ProblemList &m_problems;
    int m_maxDepth;
    QByteArray m_rootBytes;
    QByteArray m_realRoot;
    // Device and inode of each folder already walked.
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

void ProblemList::add(const QString &problem)
{
    if (m_seen.contains(problem))
        return;
    m_seen.insert(problem);
    m_texts << problem;
}

// A name that round-trips and has no C0, DEL or C1 control characters is shown as decoded.
// Otherwise each byte below 0x20 or from 0x7F up, and the backslash so that escapes stay
// unambiguous, becomes \xNN with two lower-case hex digits; a newline byte becomes \x0a.
QString printableName(const QByteArray &name)
{
    const QString decoded = QFile::decodeName(name);
    bool clean = QFile::encodeName(decoded) == name;
    for (QChar c : decoded)
        clean = clean && c.unicode() >= 0x20 && c.unicode() != 0x7F && !(c.unicode() >= 0x80 && c.unicode() < 0xA0);
    if (clean)
        return decoded;
    QString out;
    for (char byte : name) {
        const auto b = uchar(byte);
        if (b < 0x20 || b >= 0x7F || b == '\\')
            out += u"\\x"_qs + QString::number(b, 16).rightJustified(2, u'0');
        else
            out += QLatin1Char(byte);
    }
    return out;
}

bool isSafeName(const QString &name)
{
    // Any run of two dots is refused, not only the names . and .., so a.. and a..mp4 are refused
    // too.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // 0xFFFD is the character that undecodable bytes decode to.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == u'/' || u == u'\\' || u == u'<' || u == u'>' ||
            u == 0xFFFD)
            return false;
    }
    return true;
}

QStringList FolderScan::folderWords(const ScannedFile &file) const
{
    // Example: a root of /media/card/DCIM/ gives rootWords media, card, DCIM; a file in Movie/F
    // then gets media, card, DCIM, Movie, F.
    QStringList words = rootWords;
    if (!file.folder.isEmpty())
        words += file.folder.split(u'/');
    return words;
}

FolderScan scanFolder(const QString &sourcePath, ProblemList &problems, int maxDepth)
{
    FolderScan scan;
    scan.root = sourcePath.endsWith(u'/') ? sourcePath : sourcePath + u'/';
    const QStringList parts = QDir::cleanPath(QFileInfo(scan.root).absoluteFilePath()).split(u'/', Qt::SkipEmptyParts);
    // This keeps the last kRootWords names of the cleaned absolute path, or all of them when there
    // are fewer.
    scan.rootWords = parts.mid(std::max<qsizetype>(0, parts.size() - kRootWords));
    Walker(scan, problems, maxDepth).walk(QString(), 0);
    return scan;
}

SidecarIndex::SidecarIndex(const FolderScan &scan)
{
    for (const ScannedFile &f : scan.files) {
        // The key is the lower-cased path without its extension, the same key that find builds.
        // Video/A001.MP4 therefore looks up video/a001 and meets Video/a001.gps.
        if (isSidecarName(f.name))
            m_byBase[withoutSuffix(f.path()).toLower()] << f.path();
    }
}

bool SidecarIndex::isSidecarName(const QString &name)
{
    static const QStringList kinds = {u"gps"_qs, u"3gf"_qs, u"nmea"_qs, u"txt"_qs, u"gpx"_qs};
    return kinds.contains(lowerSuffix(name));
}

QString lowerSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = name.lastIndexOf(u'/');
    // A dot counts only inside the last path part and not as its first character: a.gps gives gps,
    // while .gps and dir.x/name give nothing.
    return dot > slash + 1 ? name.mid(dot + 1).toLower() : QString();
}

QString withoutSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = name.lastIndexOf(u'/');
    return dot > slash + 1 ? name.left(dot) : name;
}

bool isVideoName(const QString &name)
{
    const QString suffix = lowerSuffix(name);
    return suffix == u"mp4" || suffix == u"mov" || suffix == u"ts";
}

} // namespace vexa
