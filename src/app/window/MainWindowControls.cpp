// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls: every button, slider and text at its place.
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "app/window/MainIds.h"
#include "app/window/MemoPanel.h"
#include "app/window/SpeedReadout.h"
#include "app/window/TransportSliders.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "telemetry/window/SensorStrip.h"

#include <QListWidget>

using namespace vexa;

namespace {

// One row per push button in kButtons. buildControls turns each row into a SkinButton through
// makeButton and files it in m_buttons under its id.
struct ButtonSpec
{
    // The command id that a click passes to onCommand, and also the key in m_buttons. isKindButton
    // and kindCaption test ids by range, so the six kind ids must stay in one run from
    // NormalKindOn to MotionKindOff with no other id between them.
    int id;
    // The place in the main window's coordinates. Play and Pause, SoundOn and Muted, the
    // oldest/newest sort pair and each kind's On and Off buttons share one rect, so only one of
    // each pair may be visible at a time.
    QRect rect;
    // When a button has no disabled look of its own, the fourth entry repeats the normal bitmap,
    // as for Exit, About and the kind buttons.
    std::array<SkinBitmap, 4> bitmaps; // normal, pressed, hovered, disabled
    // makeButton sets a tooltip only for a row above 0.
    int tooltip;                // text row, 0 for none
    // buildControls turns this into setEnabled(!disabled). Capture, Print and FullScreen start
    // disabled until other code enables them.
    bool disabled;
    // The second button of each shared-place pair starts hidden; both Motion kind buttons start
    // hidden, and showKinds later picks which of them shows.
    bool hidden;
};

// Place, skin and tooltip of every push button.
const ButtonSpec kButtons[] = {
    {mainid::Exit, {997, 11, 18, 18}, {SkinBitmap::Exit, SkinBitmap::ExitPressed, SkinBitmap::ExitHovered, SkinBitmap::Exit}, int(Txt::Exit), false, false},
    {mainid::Minimise, {977, 11, 18, 18}, {SkinBitmap::Minimise, SkinBitmap::MinimisePressed, SkinBitmap::MinimiseHovered, SkinBitmap::MinimiseDisabled}, int(Txt::Minimized), false, false},
    {mainid::ChooseSource, {581, 7, 30, 30}, {SkinBitmap::ChooseSource, SkinBitmap::ChooseSourcePressed, SkinBitmap::ChooseSourceHovered, SkinBitmap::ChooseSourceDisabled}, int(Txt::SelectFolder), false, false},
    {mainid::MapOnOff, {629, 7, 30, 30}, {SkinBitmap::Map, SkinBitmap::MapPressed, SkinBitmap::MapHovered, SkinBitmap::MapDisabled}, int(Txt::MapOnOff), false, false},
    {mainid::Capture, {677, 7, 30, 30}, {SkinBitmap::Capture, SkinBitmap::CapturePressed, SkinBitmap::CaptureHovered, SkinBitmap::CaptureDisabled}, int(Txt::Capture), true, false},
    {mainid::Print, {725, 7, 30, 30}, {SkinBitmap::Print, SkinBitmap::PrintPressed, SkinBitmap::PrintHovered, SkinBitmap::PrintDisabled}, int(Txt::Print), true, false},
    {mainid::FullScreen, {773, 7, 30, 30}, {SkinBitmap::FullScreen, SkinBitmap::FullScreenPressed, SkinBitmap::FullScreenHovered, SkinBitmap::FullScreenDisabled}, int(Txt::FullScreen), true, false},
    {mainid::Configuration, {821, 7, 30, 30}, {SkinBitmap::Settings, SkinBitmap::SettingsPressed, SkinBitmap::SettingsHovered, SkinBitmap::SettingsDisabled}, int(Txt::Setting), false, false},
    {mainid::About, {869, 7, 30, 30}, {SkinBitmap::About, SkinBitmap::AboutPressed, SkinBitmap::AboutHovered, SkinBitmap::About}, 0, false, false},
    {mainid::CopyRecording, {916, 7, 30, 30}, {SkinBitmap::CopyRecording, SkinBitmap::CopyRecordingPressed, SkinBitmap::CopyRecordingHovered, SkinBitmap::CopyRecordingDisabled}, int(Txt::FileCopy), false, false},
    {mainid::Camera1Title, {333, 7, 146, 26}, {SkinBitmap::CameraTitle, SkinBitmap::CameraTitle, SkinBitmap::CameraTitle, SkinBitmap::CameraTitle}, 0, false, false},
    {mainid::PreviousFile, {257, 599, 36, 39}, {SkinBitmap::PreviousFile, SkinBitmap::PreviousFilePressed, SkinBitmap::PreviousFileHovered, SkinBitmap::PreviousFileDisabled}, int(Txt::PrevFile), false, false},
    {mainid::PreviousBookmark, {296, 599, 36, 39}, {SkinBitmap::PreviousBookmark, SkinBitmap::PreviousBookmarkPressed, SkinBitmap::PreviousBookmarkHovered, SkinBitmap::PreviousBookmarkDisabled}, int(Txt::PrevBookmark), false, false},
    {mainid::StepBack, {334, 599, 36, 39}, {SkinBitmap::StepBack, SkinBitmap::StepBackPressed, SkinBitmap::StepBackHovered, SkinBitmap::StepBackDisabled}, int(Txt::PrevStep), false, false},
    {mainid::Play, {373, 599, 36, 39}, {SkinBitmap::Play, SkinBitmap::PlayPressed, SkinBitmap::PlayHovered, SkinBitmap::PlayDisabled}, int(Txt::Play), false, true},
    {mainid::Pause, {373, 599, 36, 39}, {SkinBitmap::Pause, SkinBitmap::PausePressed, SkinBitmap::PauseHovered, SkinBitmap::PauseDisabled}, int(Txt::Pause), false, false},
    {mainid::StepForward, {411, 599, 36, 39}, {SkinBitmap::StepForward, SkinBitmap::StepForwardPressed, SkinBitmap::StepForwardHovered, SkinBitmap::StepForwardDisabled}, int(Txt::NextStep), false, false},
    {mainid::NextBookmark, {450, 599, 36, 39}, {SkinBitmap::NextBookmark, SkinBitmap::NextBookmarkPressed, SkinBitmap::NextBookmarkHovered, SkinBitmap::NextBookmarkDisabled}, int(Txt::NextBookmark), false, false},
    {mainid::NextFile, {488, 599, 36, 39}, {SkinBitmap::NextFile, SkinBitmap::NextFilePressed, SkinBitmap::NextFileHovered, SkinBitmap::NextFileDisabled}, int(Txt::NextFile), false, false},
    {mainid::SoundOn, {708, 605, 25, 25}, {SkinBitmap::SoundOn, SkinBitmap::SoundOnPressed, SkinBitmap::SoundOnHovered, SkinBitmap::SoundOn}, int(Txt::MuteOn), false, false},
    {mainid::Muted, {708, 605, 25, 25}, {SkinBitmap::Muted, SkinBitmap::Muted, SkinBitmap::Muted, SkinBitmap::Muted}, int(Txt::MuteOff), false, true},
    {mainid::Slower, {7, 512, 23, 21}, {SkinBitmap::Slower, SkinBitmap::SlowerPressed, SkinBitmap::SlowerHovered, SkinBitmap::SlowerDisabled}, int(Txt::Slower), false, false},
    {mainid::NormalSpeed, {33, 512, 32, 21}, {SkinBitmap::SpeedLabel, SkinBitmap::SpeedLabelPressed, SkinBitmap::SpeedLabelHovered, SkinBitmap::SpeedLabelDisabled}, int(Txt::Normal), false, false},
    {mainid::Faster, {68, 512, 23, 21}, {SkinBitmap::Faster, SkinBitmap::FasterPressed, SkinBitmap::FasterHovered, SkinBitmap::FasterDisabled}, int(Txt::Faster), false, false},
    {mainid::NormalKindOn, {821, 47, 48, 23}, {SkinBitmap::NormalKindOn, SkinBitmap::NormalKindOnPressed, SkinBitmap::NormalKindOnHovered, SkinBitmap::NormalKindOn}, 0, false, false},
    {mainid::NormalKindOff, {821, 47, 48, 23}, {SkinBitmap::NormalKindOff, SkinBitmap::NormalKindOffPressed, SkinBitmap::NormalKindOffHovered, SkinBitmap::NormalKindOff}, 0, false, true},
    {mainid::EventKindOn, {873, 47, 64, 23}, {SkinBitmap::EventKindOn, SkinBitmap::EventKindOnPressed, SkinBitmap::EventKindOnHovered, SkinBitmap::EventKindOn}, 0, false, false},
    {mainid::EventKindOff, {873, 47, 64, 23}, {SkinBitmap::EventKindOff, SkinBitmap::EventKindOffPressed, SkinBitmap::EventKindOffHovered, SkinBitmap::EventKindOff}, 0, false, true},
    {mainid::MotionKindOn, {936, 47, 48, 23}, {SkinBitmap::MotionKindOn, SkinBitmap::MotionKindOnPressed, SkinBitmap::MotionKindOnHovered, SkinBitmap::MotionKindOn}, 0, false, true},
    {mainid::MotionKindOff, {936, 47, 48, 23}, {SkinBitmap::MotionKindOff, SkinBitmap::MotionKindOffPressed, SkinBitmap::MotionKindOffHovered, SkinBitmap::MotionKindOff}, 0, false, true},
    {mainid::OldestFirst, {989, 45, 27, 26}, {SkinBitmap::OldestFirst, SkinBitmap::OldestFirstPressed, SkinBitmap::OldestFirstHovered, SkinBitmap::OldestFirstDisabled}, int(Txt::SortNewestFirst), false, false},
    {mainid::NewestFirst, {989, 45, 27, 26}, {SkinBitmap::NewestFirst, SkinBitmap::NewestFirstPressed, SkinBitmap::NewestFirstHovered, SkinBitmap::NewestFirstDisabled}, int(Txt::SortOldestFirst), false, true},
    {mainid::Memo, {992, 374, 27, 27}, {SkinBitmap::Memo, SkinBitmap::MemoPressed, SkinBitmap::MemoHovered, SkinBitmap::MemoDisabled}, int(Txt::NewModifyMemo), false, false},
};

// True only for ids inside the kind range, inclusive at both ends; any other button's id must lie
// outside it.
bool isKindButton(int id)
{
    return id >= mainid::NormalKindOn && id <= mainid::MotionKindOff;
}

// Picks the caption by range, e.g. EventKindOff is above NormalKindOff but not above EventKindOff,
// so it gets KindEvent. The answer means something only for ids that isKindButton accepts.
Txt kindCaption(int id)
{
    if (id <= mainid::NormalKindOff)
        return Txt::KindNormal;
    return id <= mainid::EventKindOff ? Txt::KindEvent : Txt::KindMotion;
}

} // namespace

// Every push button is made here, so every click goes through onCommand with the button's own id.
// The four bitmaps are loaded in the order normal, pressed, hovered, disabled.
SkinButton *MainWindow::makeButton(int id, const QRect &rect, std::array<SkinBitmap, 4> bitmaps, int tooltipRow)
{
    auto *b = new SkinButton(this, id);
    b->setGeometry(rect);
    b->loadSkinBitmaps(bitmaps[0], bitmaps[1], bitmaps[2], bitmaps[3]);
    // NoFocus keeps keyboard focus where it was when a button is clicked, so key handling is not
    // taken over by the button.
    b->setFocusPolicy(Qt::NoFocus);
    // Row 0 means no tooltip; any other row is looked up in the text table in the window's
    // language.
    if (tooltipRow > 0)
        b->setToolTip(text(tooltipRow, m_language));
    // id is captured by value, so each button keeps reporting its own id after the loop that made
    // it has moved on.
    connect(b, &QAbstractButton::clicked, this, [this, id] { onCommand(id); });
    return b;
}

// Makes a text label with the given font index and colours. Vertical centring is always added to
// the horizontal alignment passed in, and a drag that starts on the label moves the whole window.
SkinLabel *MainWindow::makeStatic(const QRect &rect, const QString &caption, int font, const QColor &textColour,
                                     const QColor &background, Qt::Alignment align)
{
    // Labels carry id 0; unlike buttons, they are not dispatched or stored by id.
    auto *s = new SkinLabel(this, 0);
    s->setGeometry(rect);
    s->setFont(mainWindowFont(font, m_language));
    s->setTextColor(textColour);
    s->setBackgroundColor(background);
    s->setTextFormat(align | Qt::AlignVCenter);
    s->setText(caption);
    // The labels take part in moving the window: a drag request from any of them starts the same
    // window drag.
    connect(s, &SkinLabel::dragStartRequested, this, [this](const QPoint &p) { startWindowDrag(this, p); });
    return s;
}

void MainWindow::buildControls()
{
    // Pictures first, so that buttons placed over them stay on top.
    m_videoView = new VideoView(u"Video window 1"_qs, this);
    // Fixed place of the video picture, 804 by 460 at (6, 45). It stays hidden until other code
    // shows it.
    m_videoView->setGeometry(6, 45, 804, 460);
    m_videoView->hide();

    // Builds each button and applies its starting enabled and visible state. Each one is filed in
    // m_buttons, where showPair and showSpeed find it again by id.
    for (const ButtonSpec &spec : kButtons) {
        SkinButton *b = makeButton(spec.id, spec.rect, spec.bitmaps, spec.tooltip);
        b->setEnabled(!spec.disabled);
        b->setVisible(!spec.hidden);
        m_buttons.insert(spec.id, b);
        // Kind buttons draw their caption as text over the bitmap: the text colour at rest, white
        // when hot, centred, with a pointing-hand cursor.
        if (isKindButton(spec.id)) {
            b->setText(text(kindCaption(spec.id), m_language));
            b->setFont(mainWindowFont(1, m_language));
            b->setTextColor(QColor(skin::kText));
            b->setHotTextColor(Qt::white);
            b->setTextFormat(Qt::AlignCenter);
            b->setCursor(Qt::PointingHandCursor);
        }
    }
    // NormalSpeed and Camera1Title are rows of kButtons, so both lookups find a button. The speed
    // button shows the speed text itself, starting at the normal step.
    SkinButton *speed = m_buttons.value(mainid::NormalSpeed);
    speed->setFont(mainWindowFont(2, m_language));
    speed->setTextColor(QColor(skin::kText));
    speed->setHotTextColor(QColor(skin::kSpeedHot));
    speed->setText(speedLabel(transport::kNormalSpeedStep));
    // The title's hot colour equals its normal colour, so hovering over it does not change its
    // text.
    SkinButton *title = m_buttons.value(mainid::Camera1Title);
    title->setFont(mainWindowFont(1, m_language));
    title->setTextColor(QColor(skin::kText));
    title->setHotTextColor(QColor(skin::kText));

    m_speedReadout = new SpeedReadout(this, m_language);

    // Dereferences m_playback, so the playback controller must exist before buildControls runs.
    m_sliders = new TransportSliders(this, m_language, m_now, *m_playback, m_settings);

    const Qt::Alignment left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
    using namespace skin;
    // Only the labels whose text changes later are kept in members; the fixed captions are left
    // unnamed. The file name and time labels start empty.
    m_fileNameText = makeStatic({4, 607, 232, 20}, QString(), 3, kText, kPanelLight, left);
    m_timeText = makeStatic({863, 515, 102, 15}, QString(), 3, Qt::white, kPanel, centre);
    makeStatic({12, 548, 30, 18}, text(Txt::GValue, m_language), 1, kLabelText, kLabelBack, centre);
    makeStatic({12, 566, 30, 18}, text(Txt::Speed, m_language), 1, kLabelText, kLabelBack, centre);
    makeStatic({818, 548, 99, 18}, text(Txt::AverageMax, m_language), 1, kText, kPanel, right);
    // Starting texts of the statistics until they are updated; statisticsSpeedText and
    // statisticsDistanceText read back whatever is shown.
    m_speedStatText = makeStatic({917, 548, 100, 18}, u"0/0 km/h "_qs, 2, kText, kPanel, right);
    makeStatic({818, 564, 99, 18}, text(Txt::Distance, m_language), 1, kText, kPanel, right);
    m_distanceText = makeStatic({917, 564, 100, 18}, u"0 km "_qs, 2, kText, kPanel, right);
    makeStatic({824, 374, 30, 30}, text(Txt::Memo, m_language), 2, kAccent, kPanelDeep, left);

    // The recording list sits above the memo area and stays hidden until other code shows it.
    m_recList = new RecordingListWindow(this, m_language);
    m_recList->setGeometry(817, 73, 202, 295);
    m_recList->hide();
    // Selecting a line takes focus away from the volume slider and records the line's position in
    // the catalogue, which other code reads as the selection.
    connect(m_recList, &RecordingListWindow::lineSelected, this, [this](int position) {
        m_sliders->dropVolumeFocus();
        m_now.catalogue().selectedListPosition = position;
    });
    connect(m_recList, &RecordingListWindow::lineActivated, this, &MainWindow::openListLine);
    // Enter on the current line takes the same path as a click on the FullScreen button.
    connect(m_recList, &RecordingListWindow::enterOnCurrentLine, this, [this] { onCommand(mainid::FullScreen); });
    // Play/pause and mirror keys pressed inside the list go straight to the playback controller.
    connect(m_recList, &RecordingListWindow::playPauseRequested, m_playback.get(), &PlaybackController::playOrPause);
    connect(m_recList, &RecordingListWindow::mirrorRequested, m_playback.get(), &PlaybackController::toggleMirror);

    // The G-sensor graph under the position slider, prepared for every opened recording.
    m_graph = new SensorStrip(this, m_language);
    m_graph->hide();
    // The strip gets three callbacks: whether playback is playing, a seek, and a resume. The seek
    // jumps first and pauses after, so the picture stops at the new second.
    m_graph->setTransport({[this] { return m_playback->playerState() == PlayerState::Playing; },
                           [this](int second) {
                               m_playback->jumpTo(second);
                               m_playback->pause();
                           },
                           [this] { m_playback->play(); }});
    // The bookmark buttons follow the store's flags, which the graph has just changed.
    connect(m_graph, &SensorStrip::bookmarksChanged, m_playback.get(), &PlaybackController::refreshState);
}

// Shows one button and hides the other. Both ids must be in kButtons, since value() returns a null
// pointer for a missing id.
void MainWindow::showPair(int shownId, int hiddenId)
{
    m_buttons.value(shownId)->show();
    m_buttons.value(hiddenId)->hide();
}

void MainWindow::showKinds()
{
    // Each kind's "on" button is shown while it is on, its "off" button while it is off.
    const transport::KindsOn &kinds = m_sources->kinds();
    // Turns one flag into a showPair call in the right direction, e.g. event off shows
    // EventKindOff and hides EventKindOn.
    auto pair = [this](bool on, int onId, int offId) { on ? showPair(onId, offId) : showPair(offId, onId); };
    pair(kinds.normal, mainid::NormalKindOn, mainid::NormalKindOff);
    pair(kinds.event, mainid::EventKindOn, mainid::EventKindOff);
    pair(kinds.motion, mainid::MotionKindOn, mainid::MotionKindOff);
}

// Sets the speed text for step and enables Normal, Slower and Faster each from its own flag in
// enabling.
void MainWindow::showSpeed(int step, const transport::SpeedEnabling &enabling)
{
    SkinButton *label = m_buttons.value(mainid::NormalSpeed);
    label->setText(speedLabel(step));
    label->setEnabled(enabling.normal);
    m_buttons.value(mainid::Slower)->setEnabled(enabling.slower);
    m_buttons.value(mainid::Faster)->setEnabled(enabling.faster);
}

// These getters return the text currently shown in the labels, not a value kept anywhere else.
QString MainWindow::timeText() const { return m_timeText->text(); }
QString MainWindow::fileNameText() const { return m_fileNameText->text(); }
QString MainWindow::statisticsSpeedText() const { return m_speedStatText->text(); }
QString MainWindow::statisticsDistanceText() const { return m_distanceText->text(); }
QString MainWindow::memoText() const { return m_memo->text(); }
// The three digits the speed readout shows at present.
std::array<int, 3> MainWindow::speedReadout() const { return m_speedReadout->digits(); }
