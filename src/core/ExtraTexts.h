// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Texts of this program that the original text table has no row for, in the same four
// languages (Japanese shows the English text, as most of that column does).
namespace vexa {

enum class ExtraTxt : int
{
    CopyFailed,      // a copy to the PC did not complete
    CopyReadFailed,  // ... because the recording could not be read (card pulled, read error)
    CopyWriteFailed, // ... because the file could not be written (no room, no rights)
    Copying,         // the copy's progress window
    KeyHelp,         // the about window's list of keys, a line each
    SetupWriteFailed, // the configuration editor could not write "setup.xml" (two lines)
    MemoLineLimit,   // after the line count: the memo editor's box is full
    MemoNotSaved,    // the memo could not be written to "info" (the reason follows)
    CaptureFailed,   // no picture of a capture could be written
    // A card this user may not read by name ("%1" is its device): why the disk service did not help.
    DiskNoService,
    DiskDeclined,
    DiskFailed, // the service's own words follow on a line of their own
    // Context menus of the recording list and the picture, and what their commands say.
    MenuCopyToPc,
    MenuExportGpx,
    MenuExportCsv,
    MenuSavePdf,
    MenuExportTrip,
    ExportFailed,    // a GPX, CSV, PDF or trip file was not written
    Exporting,       // the trip export's progress window
    // Evidence clips: the context menus, the clip dialog and its progress.
    MenuClipStart,
    MenuClipEnd,
    MenuExportClip,
    ClipLayout,
    ClipLayoutFront,
    ClipLayoutRear,
    ClipLayoutPip,
    ClipLayoutSide,
    ClipOverlay,
    ClipSpeed,
    ClipQuality,
    ClipQualityStandard,
    ClipQualityHigh,
    ClipGpx,
    ClipOn,
    ClipOff,
    ClipExport,
    ExportingClip,
    ClipNotStamped, // the clip was kept, but its time and place could not be put into it
    TimeLeft, // "%1" is minutes:seconds
    // The speed readout's context menu: sound at 1/2x and 2x too.
    MenuSoundHalfToDouble,
    // Drive events and the drive map.
    MenuDriveMap,      // "Drive map..." on the list's context menu
    DriveMapTitle,
    EventImpact,
    EventBraking,
    EventAcceleration,
    EventAllKinds,     // the kind filter's "all" entry
    EventAllDates,     // the date filter's "all" entry
    PassedHere,        // the map's right-click command and the title of its list
    NoPassesHere,
    ColourByKind,
    ColourBySpeed,
    IndexingCard,      // the index's progress window
    DamagedSkipped,    // "%1" is the number of damaged recordings
    // Other recorders' footage: a camera file or a sidecar of the open recording cannot be read
    // while the rest plays; what cannot be read follows on a line of its own.
    RecordingPartUnreadable,
    // Up to six cameras: the cameras by role (the pictures' context menus, the titles and the
    // full-screen grid's cells), "Camera %1" for a camera without a role, the grid's own title
    // and its keys, and the clip's grid layout.
    CameraFront,
    CameraRear,
    CameraInterior,
    CameraLeft,
    CameraRight,
    CameraLeftPillar,
    CameraRightPillar,
    CameraOther,
    CameraNumbered,
    AllCameras,
    GridKeyHelp,
    ClipLayoutGrid,
    // Sharing evidence: blur boxes drawn on the picture, faces found, the evidence package.
    MenuBlur,
    MenuBlurEnd,
    MenuBlurRemove,
    MenuBlurStills,    // captured stills hide the boxes too
    BlurDrawHint,
    BlurFollowing,     // the tracker's progress window
    BlurNotFollowed,   // the boxes could not be followed (the reason follows)
    ClipFindFaces,
    ClipFacesMayMiss,
    MenuExportEvidence,
    EvidenceFolderAndZip, // the save dialog's choices: the package's folder and a zip of it, or the folder
    EvidenceFolderOnly,
    ExportingEvidence,
    // Checking a package against its manifest (and the open source's recordings).
    MenuVerifyEvidence,
    EvidencePackageFilter, // the open dialog's filter: a package's MANIFEST.txt or its .zip
    VerifyingEvidence,
    EvidenceIntact,
    EvidenceNotIntact,     // the files that differ, are missing or unreadable follow
    EvidenceNotRead,       // the reason follows
    EvidenceSourcesNotChecked, // no source is open
};

// The text in the column of the language index; empty for an unknown text or language.
QString extraText(ExtraTxt which, int lang);

} // namespace vexa
