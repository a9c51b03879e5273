// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SourceController.h"

#include "app/NowPlaying.h"
#include "catalogue/SourceProbe.h"
#include "core/ExtraTexts.h"

namespace vexa {

namespace {

// Why a card refused to this user stays unread; empty when it was not refused.
QString diskRefusalText(const SourceChoice &source, int lang)
{
    // NoService and Declined put the card's drive path into their text; Failed also adds the
    // refusal detail on a new line after it. None breaks out to the empty result below.
    switch (source.refusal) {
    case DiskRefusal::None:
        break;
    case DiskRefusal::NoService:
        return extraText(ExtraTxt::DiskNoService, lang).arg(source.physicalDrivePath);
    case DiskRefusal::Declined:
        return extraText(ExtraTxt::DiskDeclined, lang).arg(source.physicalDrivePath);
    case DiskRefusal::Failed:
        return extraText(ExtraTxt::DiskFailed, lang).arg(source.physicalDrivePath) + u'\n' + source.refusalDetail;
    }
    // Reached for DiskRefusal::None, and for any value the switch does not list. The empty string
    // tells the caller that the card was not refused.
    return QString();
}

} // namespace

SourceController::SourceController(NowPlaying &now, ProgramSettings &settings, const AppPaths &paths, int language,
                                   QObject *parent)
    : QObject(parent), m_now(now), m_settings(settings), m_paths(paths), m_language(language)
{
}

QString SourceController::choose(const QString &folder)
{
    // Every choice decides its own mode: nothing of an earlier card carries over.
    const SourceChoice choice = vexa::chooseSource(folder);
    // Both the settings file and the in-memory settings store the path the probe returned, not the
    // folder that was passed in. This keeps the two copies the same.
    ProgramSettings::writeSourceFolder(m_paths.settingsFile, choice.sourcePath);
    m_settings.lastSourceFolder = choice.sourcePath;
    // The source is set even when the card was refused. The recorder clock offset comes from the
    // settings as they stand now.
    m_now.setSource(choice, m_settings.recorderClockOffsetMinutes);
    // A refusal is reported only as text. The caller must show it and treat the card as unread.
    return diskRefusalText(choice, m_language);
}

int SourceController::load(const LoadProgress &progress)
{
    // Only the listed count of the load result is passed back; the catalogue is filled in place
    // through NowPlaying.
    return loadCatalogue(m_now.source(), m_now.device(), m_now.catalogue(), currentLoadStamp(), progress).listed;
}

RecordingList SourceController::refreshList()
{
    // The filter takes the three toggles in the order normal, event, motion, and the list is
    // rebuilt each time this is called.
    return m_now.catalogue().refresh(KindFilter{m_kinds.normal, m_kinds.event, m_kinds.motion}, m_ascending,
                                     m_language);
}

bool SourceController::pressKind(transport::KindButton button)
{
    const std::optional<transport::KindsOn> kinds = transport::kindsAfterPress(m_kinds, button);
    // An empty optional means the press is refused, for example one that would leave no kind on.
    // m_kinds and the open line then stay as they were.
    if (!kinds)
        return false;
    m_kinds = *kinds;
    // A new filter changes which recording each line holds, so the open-line mark is dropped (-1).
    m_now.catalogue().currentListPosition = -1;
    return true;
}

void SourceController::setAscending(bool ascending)
{
    m_ascending = ascending;
}

void SourceController::resetList()
{
    // A default KindsOn is the state the header calls all kinds. The ascending order matches the
    // member's initial value.
    m_kinds = transport::KindsOn{};
    m_ascending = true;
}

int SourceController::recordingOfLine(int position) const
{
    // A click on the line already open gives -1, so the caller does not open it a second time.
    if (position == m_now.catalogue().currentListPosition)
        return -1;
    return m_now.catalogue().recordOfListPosition(position);
}

int SourceController::markOpenLine(int position, int index)
{
    Catalogue &catalogue = m_now.catalogue();
    const int before = catalogue.currentListPosition;
    catalogue.currentListPosition = position;
    catalogue.currentRecording = index;
    // The caller gets the earlier line back so it can unmark it; -1 means no line was open.
    return before;
}

int SourceController::neighbourLine(bool next) const
{
    const Catalogue &catalogue = m_now.catalogue();
    const int count = int(catalogue.indexList().size());
    const int current = catalogue.currentListPosition;
    const int target = next ? current + 1 : current - 1;
    // With count 5: current 4 and next gives target 5, which is not below 5, so -1. Current -1 and
    // next fails current >= 0, so -1. Current 0 and previous gives -1. Current 2 and previous
    // gives 1.
    const bool valid = count > 0 && (next ? (current >= 0 && target < count) : target >= 0);
    return valid ? target : -1;
}

void SourceController::clearOpenLine()
{
    m_now.catalogue().currentListPosition = -1;
}

bool SourceController::isReadable(int index) const
{
    const Recording recording = m_now.recordingAt(index);
    // A null recording gives false before reachable() is asked.
    return !recording.isNull() && recording.reachable();
}

bool SourceController::isSourcePresent() const
{
    return isSourceStillPresent(m_now.source());
}

} // namespace vexa
