// SPDX-License-Identifier: GPL-3.0-or-later
// The car maker's TeslaCam folder: one file per camera per minute, named by time and camera, in
// RecentClips, or in an event folder of SavedClips or SentryClips with the event's event.json.
#include "catalogue/families/FootageFamilies.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace vexa::families {
namespace {

// A larger event.json is refused as not an event description, without being parsed.
constexpr qint64 kMaxEventFile = 64 * 1024;

// The clip folder nearest the file decides the kind; outside one the clips are recent ones.
QString kindOfFolders(const QStringList &words, bool *inEventFolder)
{
    // The walk goes from the folder nearest the file outward. In a path like
    // TeslaCam/SavedClips/<event>, SavedClips is not the last word, so the file is in an event
    // folder. A file directly in RecentClips is not.
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QString word = words[i].toLower();
        const bool saved = word == u"savedclips", sentry = word == u"sentryclips";
        if (saved || sentry || word == u"recentclips") {
            *inEventFolder = i < words.size() - 1;
            return saved ? u"saved"_qs : sentry ? u"sentry"_qs : u"normal"_qs;
        }
    }
    *inEventFolder = false;
    return u"normal"_qs;
}

std::shared_ptr<const FootageEvent> readEvent(const QString &path, const QString &relative, ProblemList &problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problems.add(u"event file cannot be read: "_qs + relative);
        return nullptr;
    }
    // A file over the limit, or one that does not parse, gives nullopt and is reported as not an
    // event description.
    std::optional<FootageEvent> event = file.size() <= kMaxEventFile ? parseFootageEvent(file.read(kMaxEventFile))
                                                                     : std::nullopt;
    if (!event) {
        problems.add(u"event file is not an event description: "_qs + relative);
        return nullptr;
    }
    // One shared copy serves every camera file of the folder.
    return std::make_shared<const FootageEvent>(*event);
}

} // namespace

std::vector<FootageFile> recogniseCarMaker(const FolderScan &scan, ProblemList &problems)
{
    static const QRegularExpression name(
        u"^(\\d{4})-(\\d{2})-(\\d{2})_(\\d{2})-(\\d{2})-(\\d{2})-"
        "(front|back|left_repeater|right_repeater|left_pillar|right_pillar)\\.mp4$"_qs,
        QRegularExpression::CaseInsensitiveOption);
    // Only one event.json is kept per folder. A second name differing only in case replaces the
    // first.
    QHash<QString, ScannedFile> eventFiles;
    for (const ScannedFile &f : scan.files) {
        if (f.name.compare(u"event.json", Qt::CaseInsensitive) == 0)
            eventFiles.insert(f.folder, f);
    }
    QHash<QString, std::shared_ptr<const FootageEvent>> events;
    std::vector<FootageFile> found;
    for (const ScannedFile &f : scan.files) {
        const QRegularExpressionMatch m = name.match(f.name);
        if (!m.hasMatch())
            continue;
        const auto field = [&m](int n) { return m.capturedView(n).toInt(); };
        // An impossible time from the name yields no start, and the file is skipped without a
        // problem.
        const std::optional<qint64> start = clockMs(field(1), field(2), field(3), field(4), field(5), field(6));
        if (!start)
            continue;
        FootageFile file;
        file.path = f.path();
        bool inEventFolder = false;
        file.kindName = kindOfFolders(scan.folderWords(f), &inEventFolder);
        // Files of the same clip folder share a scope, which is what lets their cameras be paired.
        file.scope = f.folder;
        file.label = m.captured(7).toLower();
        // A camera word with no known role becomes CameraRole::Other.
        file.role = cameraRoleOfWord(file.label).value_or(CameraRole::Other);
        file.startClockMs = *start;
        if (inEventFolder && eventFiles.contains(f.folder)) {
            // The event is read once per folder and cached even when it failed, so an unreadable
            // file is reported only once.
            if (!events.contains(f.folder)) {
                const ScannedFile &json = eventFiles[f.folder];
                events.insert(f.folder, readEvent(scan.root + json.path(), json.path(), problems));
            }
            file.event = events.value(f.folder);
        }
        found.push_back(std::move(file));
    }
    return found;
}

} // namespace vexa::families
