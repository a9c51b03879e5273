// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the skin for looking at it:
//   skin_gallery sheet OUT.png [RATIO]   every bitmap with its number and role (contact sheet;
//                                        the window backgrounds go to OUT-backgrounds.png)
//   skin_gallery main OUT.png            the main window's controls on its background
//   skin_gallery states OUT.png          one of each control in each state, as the screen shows it
// "main" and "states" take a screenshot of real windows: run them under xvfb-run.

#include "core/TextTable.h"
#include "skin/SkinToolTip.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinEdit.h"
#include "skin/SkinScrollArea.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinArtRenderer.h"
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

using vexa::fromColorRef;
using vexa::SkinArt;
using vexa::SkinBitmap;
using S = vexa::SkinBitmap;

namespace {

// Splits the bitmaps by size and lays the small ones in a 10-column grid of 150 x 118 cells, with
// the large ones two per row under it. Each is drawn on a checker board with its number, role and
// size. The grid and the large rows are saved as two files, and the function returns 0 only when
// both saves succeed.
int renderSheet(const QString &out, qreal ratio)
{
    QList<SkinBitmap> small, large;
    // A bitmap wider than 200 or taller than 120 goes with the large ones. A cell, less its
    // margins, holds only 140 x 84, so some small bitmaps are still scaled down.
    for (SkinBitmap n : vexa::kSkinBitmaps)
        (vexa::skinBitmapSize(n).width() > 200 || vexa::skinBitmapSize(n).height() > 120 ? large : small) << n;

    const int columns = 10, cellW = 150, cellH = 118, largeW = 520;
    // Ceiling division: 23 small bitmaps make (23 + 9) / 10 = 3 rows.
    const int smallRows = int((small.size() + columns - 1) / columns);
    int largeHeight = 0;
    // The large rows' heights are needed before the image can be made, so this pass repeats the
    // arithmetic of the drawing loop below. If one is changed without the other, the last row is
    // cut off or the sheet has spare room.
    for (int i = 0; i < large.size(); i += 2) {
        int rowH = 0;
        for (int j = i; j < std::min<qsizetype>(i + 2, large.size()); ++j) {
            const QSize s = vexa::skinBitmapSize(large[j]);
            // A large bitmap is scaled down, never up, to at most 520 wide, with 24 added for its
            // label. For example, 1024 x 700 scales by 520 / 1024 to 355 high, giving a 379 row.
            rowH = std::max(rowH, int(s.height() * std::min(1.0, double(largeW) / s.width())) + 24);
        }
        largeHeight += rowH + 10;
    }
    // The extra 20 allows for the 10 gap above the first large row plus a margin at the bottom.
    const QSize sheet(columns * cellW, smallRows * cellH + largeHeight + 20);
    // The image holds sheet x ratio device pixels, and setting the ratio lets the painter keep
    // using logical sizes. At ratio 2, the 1500-wide sheet is 3000 pixels across.
    QImage image(sheet * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(92, 96, 104));
    QPainter p(&image);
    // Every bitmap is drawn scaled to its target, so smooth filtering is turned on.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont label(QStringLiteral("Liberation Sans"));
    label.setPixelSize(10);
    p.setFont(label);

    // Fills a rectangle with 8-pixel squares in two greys, clipped to it, so transparent parts of
    // a bitmap show as a checker board.
    auto checker = [&](const QRect &r) {
        for (int y = r.top(); y < r.bottom(); y += 8)
            for (int x = r.left(); x < r.right(); x += 8)
                p.fillRect(QRect(x, y, 8, 8).intersected(r), ((x / 8 + y / 8) % 2) ? QColor(120, 124, 130)
                                                                                   : QColor(104, 108, 114));
    };
    for (int i = 0; i < small.size(); ++i) {
        const SkinBitmap n = small[i];
        // Cells fill row by row: the thirteenth bitmap (index 12) lands in column 2 of row 1, at
        // 300, 118.
        const QRect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
        // The bitmap is fetched at the sheet's ratio, so its device-independent size is the
        // logical size used for layout.
        const QPixmap pm = SkinArt::bitmap(n, ratio);
        const QSize s = pm.deviceIndependentSize().toSize();
        // Only ever scaled down, to fit 140 x 84 (10 for side margins, 6 above and 28 for the
        // label). For example, a 200 x 40 bitmap becomes 140 x 28.
        const double scale = std::min({1.0, (cellW - 10.0) / s.width(), (cellH - 34.0) / s.height()});
        const QSize shown = (QSizeF(s) * scale).toSize();
        const QRect target(cell.left() + (cellW - shown.width()) / 2, cell.top() + 6, shown.width(), shown.height());
        checker(target);
        p.drawPixmap(target, pm);
        p.setPen(Qt::white);
        // The label fills the bottom 28 of the cell and gives the unscaled logical size.
        p.drawText(QRect(cell.left() + 2, cell.bottom() - 28, cellW - 4, 28),
                   Qt::AlignHCenter | Qt::TextWordWrap,
                   QStringLiteral("%1 %2\n%3x%4")
                       .arg(vexa::skinBitmapNumber(n))
                       .arg(vexa::skinBitmapRole(n))
                       .arg(s.width())
                       .arg(s.height()));
    }
    // Large rows start 10 below the small grid, so the second file opens with a 10-pixel gap.
    int y = smallRows * cellH + 10;
    for (int i = 0; i < large.size(); i += 2) {
        int rowH = 0;
        for (int j = i; j < std::min<qsizetype>(i + 2, large.size()); ++j) {
            const SkinBitmap n = large[j];
            const QSize s = vexa::skinBitmapSize(n);
            const double scale = std::min(1.0, double(largeW) / s.width());
            // The second picture of a pair starts at 10 + 560 = 570, leaving 40 between two
            // 520-wide pictures.
            const QRect target(10 + (j - i) * (largeW + 40), y, int(s.width() * scale), int(s.height() * scale));
            checker(target);
            p.drawPixmap(target, SkinArt::bitmap(n, ratio));
            p.setPen(Qt::white);
            p.drawText(QPoint(target.left(), target.bottom() + 16), QStringLiteral("%1 %2 %3x%4")
                                                                        .arg(vexa::skinBitmapNumber(n))
                                                                        .arg(vexa::skinBitmapRole(n))
                                                                        .arg(s.width())
                                                                        .arg(s.height()));
            // Gives the same height the first pass computed, since the target height is the same
            // truncated scaled height.
            rowH = std::max(rowH, target.height() + 24);
        }
        y += rowH + 10;
    }
    p.end();
    // Two files: the small pictures, and the window backgrounds beside them.
    QString backgrounds = out;
    // Every ".png" in the path is replaced. With none, both images go to the same path and the
    // large rows, saved second, are what remains.
    backgrounds.replace(QStringLiteral(".png"), QStringLiteral("-backgrounds.png"));
    // The cut is in device pixels, so the logical grid height is multiplied by the ratio.
    const int split = int(smallRows * cellH * ratio);
    // Because of &&, the backgrounds file is written only when the first save worked.
    const bool ok = image.copy(0, 0, image.width(), split).save(out) &&
                    image.copy(0, split, image.width(), image.height() - split).save(backgrounds);
    return ok ? 0 : 1;
}

// A few bitmaps enlarged side by side on a checker board: "2061-2064 2074".
int renderPick(const QString &out, qreal scale, const QStringList &picks)
{
    // Each argument is one number or a range "first-last". A part that is not a number reads as 0,
    // and numbers whose bitmap size is empty are skipped. Each integer is cast straight to
    // SkinBitmap.
    QList<SkinBitmap> numbers;
    for (const QString &pick : picks) {
        const int first = pick.section(QLatin1Char('-'), 0, 0).toInt();
        const int last = pick.contains(QLatin1Char('-')) ? pick.section(QLatin1Char('-'), 1, 1).toInt() : first;
        for (int n = first; n <= last; ++n)
            if (!vexa::skinBitmapSize(SkinBitmap(n)).isEmpty())
                numbers << SkinBitmap(n);
    }
    // Width is a 10 margin plus each scaled width and a 10 gap. Height is the tallest scaled
    // bitmap plus 30 for its number, and the image adds 10 more.
    int width = 10, height = 0;
    for (SkinBitmap n : numbers) {
        const QSize s = vexa::skinBitmapSize(n);
        width += int(s.width() * scale) + 10;
        height = std::max(height, int(s.height() * scale) + 30);
    }
    // No device pixel ratio is set here: each bitmap is fetched at the scale and drawn at its
    // scaled size in plain pixels.
    QImage image(QSize(width, height + 10), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(44, 44, 44));
    QPainter p(&image);
    int x = 10;
    QFont label(QStringLiteral("Liberation Sans"));
    label.setPixelSize(12);
    p.setFont(label);
    for (SkinBitmap n : numbers) {
        const QSize s = vexa::skinBitmapSize(n) * scale;
        p.drawPixmap(QRect(QPoint(x, 10), s), SkinArt::bitmap(n, scale));
        p.setPen(Qt::white);
        // Every number's baseline is 4 below the common height, so the labels line up whatever
        // each bitmap's height.
        p.drawText(QPoint(x, height + 4), QString::number(vexa::skinBitmapNumber(n)));
        x += s.width() + 10;
    }
    p.end();
    return image.save(out) ? 0 : 1;
}

// The main window's background with its controls where the windows place them.
class MainMock : public QWidget
{
public:
    // Builds the main window's controls as children at fixed positions, with sample captions,
    // values and list rows, over the background painted below, so a screenshot shows them
    // together.
    MainMock()
    {
        setFixedSize(1024, 700);
        setWindowFlag(Qt::FramelessWindowHint);
        const QFont font1 = vexa::mainWindowFont(1, 1), font2 = vexa::mainWindowFont(2, 1),
                    font3 = vexa::mainWindowFont(3, 1);
        // One button: its id, its geometry, then four bitmaps passed in this order to
        // loadSkinBitmaps.
        struct B
        {
            int id, x, y, w, h;
            SkinBitmap n, p, hv, d;
        };
        // The exit, about and sound buttons repeat their normal bitmap in the last slot.
        const B buttons[] = {
            {1002, 997, 11, 18, 18, S::Exit, S::ExitPressed, S::ExitHovered, S::Exit},
            {1003, 977, 11, 18, 18, S::Minimise, S::MinimisePressed, S::MinimiseHovered, S::MinimiseDisabled},
            {1006, 581, 7, 30, 30, S::ChooseSource, S::ChooseSourcePressed, S::ChooseSourceHovered,
             S::ChooseSourceDisabled},
            {1009, 629, 7, 30, 30, S::Map, S::MapPressed, S::MapHovered, S::MapDisabled},
            {1010, 677, 7, 30, 30, S::Capture, S::CapturePressed, S::CaptureHovered, S::CaptureDisabled},
            {1011, 725, 7, 30, 30, S::Print, S::PrintPressed, S::PrintHovered, S::PrintDisabled},
            {1012, 773, 7, 30, 30, S::FullScreen, S::FullScreenPressed, S::FullScreenHovered,
             S::FullScreenDisabled},
            {1013, 821, 7, 30, 30, S::Settings, S::SettingsPressed, S::SettingsHovered, S::SettingsDisabled},
            {1004, 869, 7, 30, 30, S::About, S::AboutPressed, S::AboutHovered, S::About},
            {1007, 916, 7, 30, 30, S::CopyRecording, S::CopyRecordingPressed, S::CopyRecordingHovered,
             S::CopyRecordingDisabled},
            {1016, 257, 599, 36, 39, S::PreviousFile, S::PreviousFilePressed, S::PreviousFileHovered,
             S::PreviousFileDisabled},
            {1017, 296, 599, 36, 39, S::PreviousBookmark, S::PreviousBookmarkPressed,
             S::PreviousBookmarkHovered, S::PreviousBookmarkDisabled},
            {1018, 334, 599, 36, 39, S::StepBack, S::StepBackPressed, S::StepBackHovered,
             S::StepBackDisabled},
            {1021, 373, 599, 36, 39, S::Pause, S::PausePressed, S::PauseHovered, S::PauseDisabled},
            {1022, 411, 599, 36, 39, S::StepForward, S::StepForwardPressed, S::StepForwardHovered,
             S::StepForwardDisabled},
            {1023, 450, 599, 36, 39, S::NextBookmark, S::NextBookmarkPressed, S::NextBookmarkHovered,
             S::NextBookmarkDisabled},
            {1024, 488, 599, 36, 39, S::NextFile, S::NextFilePressed, S::NextFileHovered,
             S::NextFileDisabled},
            {1025, 708, 605, 25, 25, S::SoundOn, S::SoundOnPressed, S::SoundOnHovered, S::SoundOn},
            {1028, 7, 512, 23, 21, S::Slower, S::SlowerPressed, S::SlowerHovered, S::SlowerDisabled},
            {1029, 68, 512, 23, 21, S::Faster, S::FasterPressed, S::FasterHovered, S::FasterDisabled},
            {1037, 989, 45, 27, 26, S::OldestFirst, S::OldestFirstPressed, S::OldestFirstHovered,
             S::OldestFirstDisabled},
            {1039, 992, 374, 27, 27, S::Memo, S::MemoPressed, S::MemoHovered, S::MemoDisabled},
        };
        for (const B &b : buttons) {
            auto *button = new SkinButton(this, b.id);
            button->setGeometry(b.x, b.y, b.w, b.h);
            button->loadSkinBitmaps(b.n, b.p, b.hv, b.d);
            // Capture and print (1010, 1011) are disabled, so the shot shows them in that state.
            if (b.id == 1010 || b.id == 1011)
                button->setEnabled(false);
        }
        // Like the plain buttons, but with a caption, its normal and hot colours, a font and an
        // alignment. The normal bitmap is passed again for the last slot.
        auto captioned = [&](int id, QRect r, SkinBitmap n, SkinBitmap p, SkinBitmap h, const QString &text,
                             QColor color, QColor hot, const QFont &font, Qt::Alignment format) {
            auto *button = new SkinButton(this, id);
            button->setGeometry(r);
            button->loadSkinBitmaps(n, p, h, n);
            button->setText(text);
            button->setTextColor(color);
            button->setHotTextColor(hot);
            button->setFont(font);
            button->setTextFormat(format);
            return button;
        };
        const QColor grey = fromColorRef(0xA29891);
        captioned(1027, {33, 512, 32, 21}, S::SpeedLabel, S::SpeedLabelPressed, S::SpeedLabelHovered,
                  QStringLiteral("1x"), grey, fromColorRef(0x0086E0), font2, {});
        // The camera title uses one bitmap for all three slots, so its face does not change when
        // hovered or pressed.
        captioned(1044, {333, 7, 146, 26}, S::CameraTitle, S::CameraTitle, S::CameraTitle,
                  QStringLiteral("Camera 1"), grey, grey, font1, {});
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        captioned(1031, {821, 47, 48, 23}, S::NormalKindOn, S::NormalKindOnPressed, S::NormalKindOnHovered,
                  QStringLiteral("\u3000 Nor."), grey, Qt::white, font1, left);
        captioned(1033, {873, 47, 64, 23}, S::EventKindOn, S::EventKindOnPressed, S::EventKindOnHovered,
                  QStringLiteral("\u3000 Event"), grey, Qt::white, font1, left);
        captioned(1036, {936, 47, 48, 23}, S::MotionKindOff, S::MotionKindOffPressed, S::MotionKindOffHovered,
                  QStringLiteral("\u3000 Motion"), grey, Qt::white, font1, left);
        // Three disabled digit pictures, 45 apart, at 840, 885 and 930.
        for (int i = 0; i < 3; ++i) {
            auto *digit = new SkinButton(this, 0);
            digit->setGeometry(840 + 45 * i, 616, 44, 74);
            // i = 0, 1, 2 gives d = 0, 4, 7.
            const int d = (i == 0) ? 0 : (i == 1 ? 4 : 7);
            digit->loadSkinBitmap(vexa::speedDigitBitmap(d));
            digit->setEnabled(false);
        }
        // Range and selection are set to the same value. The thumb goes to pos, and the fill goes
        // there too when fill is set.
        auto slider = [&](int id, QRect r, SkinBitmap channel, int range, int pos, bool fill) {
            auto *s = new SkinSlider(this, id);
            s->setGeometry(r);
            s->loadSliderBitmaps(channel, r.width(), r.height(), 8, r.height());
            s->setSliderRange(range);
            s->setSliderSelection(range);
            if (fill)
                s->setFillPosition(pos);
            s->setThumbPosition(pos, false);
        };
        // The position slider's range, 715, equals its width in pixels.
        slider(1040, {92, 515, 715, 14}, S::PositionSliderChannel, 715, 240, true);
        slider(1041, {735, 609, 80, 14}, S::ValueSliderChannel, 99, 50, true);
        slider(1042, {615, 609, 80, 14}, S::ValueSliderChannel, 99, 50, true);
        // Vertical centring is added to whatever alignment is passed, and both colours go through
        // fromColorRef.
        auto label = [&](QRect r, const QString &text, const QFont &font, quint32 color, quint32 back,
                         Qt::Alignment align) {
            auto *s = new SkinLabel(this);
            s->setGeometry(r);
            s->setText(text);
            s->setFont(font);
            s->setTextColor(fromColorRef(color));
            s->setBackgroundColor(fromColorRef(back));
            s->setTextFormat(align | Qt::AlignVCenter);
        };
        label({4, 607, 232, 20}, QStringLiteral("E_20150723_143005.avi"), font3, 0xA29891, 0x454545, Qt::AlignLeft);
        label({863, 515, 102, 15}, QStringLiteral("04:00/10:00"), font3, 0xFFFFFF, 0x2C2C2C, Qt::AlignHCenter);
        label({12, 548, 30, 18}, QStringLiteral("G"), font1, 0xC6E0E7, 0x617B81, Qt::AlignHCenter);
        label({12, 566, 30, 18}, QStringLiteral("Spd"), font1, 0xC6E0E7, 0x617B81, Qt::AlignHCenter);
        label({818, 548, 99, 18}, QStringLiteral("Average / Max :"), font1, 0xA29891, 0x2C2C2C, Qt::AlignRight);
        label({917, 548, 100, 18}, QStringLiteral("42/97 km/h "), font2, 0xA29891, 0x2C2C2C, Qt::AlignRight);
        label({818, 564, 99, 18}, QStringLiteral("Distance :"), font1, 0xA29891, 0x2C2C2C, Qt::AlignRight);
        label({917, 564, 100, 18}, QStringLiteral("12.34 km "), font2, 0xA29891, 0x2C2C2C, Qt::AlignRight);
        label({824, 374, 30, 30}, QStringLiteral("Memo"), font2, 0xD1B112, 0x262626, Qt::AlignLeft);

        auto *memo = new SkinEdit(this, 26000);
        memo->setGeometry(816, 404, 203, 100);
        memo->setEditFont(false, 14);
        memo->setTextColor(fromColorRef(0x808080));
        memo->setEditBackground(QColor(30, 30, 31));
        memo->setEditText(QStringLiteral("Parking lot, front bumper scratch."));

        auto *list = new RecordingListBox(this, 1052);
        list->setGeometry(817, 73, 202, 295);
        list->loadIconSets(SkinBitmap::NormalKindIcons, SkinBitmap::EventKindIcons,
                           SkinBitmap::MotionKindIcons);
        list->setIconOffset(4, 0);
        list->setFont(font1);
        // Twenty-four sample rows are built from the loop counter. Row 2 then gets item data 1 and
        // row 4 becomes current before the skinned scroll bars are attached.
        for (int i = 0; i < 24; ++i)
            list->addItem(QStringLiteral("%1%2.7.%3-%4h%5m%6s").arg(i % 3).arg(15).arg(3 + i / 5).arg(9 + i % 12)
                              .arg(5 * i % 60).arg(7 * i % 60));
        list->setItemData(2, 1);
        list->setCurrentRow(4);
        SkinScrollArea::attachSkinScrollBars(SkinBitmap::ScrollBarTiles, list);

        // The graph strip with a few markers.
        auto *graph = new QWidget(this);
        graph->setGeometry(92, 543, 715, 45);
        // Eleven markers at x = 60k - 6 (54, 114, up to 654). k = 4 and 8 use the bookmark bitmaps
        // and the rest the empty ones, each with a mask and SkinBitmap::None in the fourth slot.
        for (int k = 1; k < 12; ++k) {
            auto *marker = new SkinButton(graph, 25000 + k);
            marker->move(k * 60 - 6, 0);
            if (k % 4 == 0)
                marker->loadSkinBitmaps(S::BookmarkMarker, S::BookmarkMarkerHovered, S::BookmarkMarkerHovered,
                                        S::None, S::BookmarkMarkerMask);
            else
                marker->loadSkinBitmaps(S::EmptyMarker, S::EmptyMarkerHovered, S::EmptyMarkerHovered, S::None,
                                        S::EmptyMarkerMask);
        }
    }

protected:
    // Only the background is painted, at its own size; the children paint themselves over it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, SkinArt::bitmap(S::MainWindowBackground));
    }
};

// One of each control in each state.
class StatesMock : public QWidget
{
public:
    // Makes five copies of each control, one column per state, and records which copy needs which
    // state. Applying those states is left to applyLooks, which screenshot calls after the window
    // is shown.
    StatesMock()
    {
        setFixedSize(1000, 640);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(44, 44, 44));
        setPalette(pal);
        // autoFillBackground has Qt fill the widget with the palette's Window colour, giving a
        // flat dark grey.
        setAutoFillBackground(true);
        const QFont font1 = vexa::mainWindowFont(1, 1);
        const char *states[] = {"normal", "hover", "pressed", "disabled", "checked"};
        QFont small(QStringLiteral("Liberation Sans"));
        small.setPixelSize(11);
        // Column heads sit 100 apart from x 120, matching the columns of controls below.
        for (int s = 0; s < 5; ++s) {
            auto *head = new SkinLabel(this);
            head->setGeometry(120 + s * 100, 4, 96, 16);
            head->setText(QString::fromLatin1(states[s]));
            head->setFont(small);
            head->setTextColor(QColor(200, 200, 200));
            head->setBackgroundColor(QColor(44, 44, 44));
        }
        // One row: its label, the control size, four bitmaps for loadSkinBitmaps, a caption with
        // its alignment, and caption colours for normal and hot.
        struct Row
        {
            const char *name;
            QSize size;
            SkinBitmap n, p, h, d;
            QString caption;
            Qt::Alignment format;
            QColor text, hot;
        };
        const QColor grey = fromColorRef(0xA29891);
        const Row rows[] = {
            {"play", {36, 39}, S::Play, S::PlayPressed, S::PlayHovered, S::PlayDisabled, {}, {}, grey, grey},
            {"pause",
             {36, 39},
             S::Pause,
             S::PausePressed,
             S::PauseHovered,
             S::PauseDisabled,
             {},
             {},
             grey,
             grey},
            {"next bookmark",
             {36, 39},
             S::NextBookmark,
             S::NextBookmarkPressed,
             S::NextBookmarkHovered,
             S::NextBookmarkDisabled,
             {},
             {},
             grey,
             grey},
            {"capture",
             {30, 30},
             S::Capture,
             S::CapturePressed,
             S::CaptureHovered,
             S::CaptureDisabled,
             {},
             {},
             grey,
             grey},
            {"exit", {18, 18}, S::Exit, S::ExitPressed, S::ExitHovered, S::Exit, {}, {}, grey, grey},
            {"dialog",
             {80, 30},
             S::DialogButton,
             S::DialogButtonPressed,
             S::DialogButtonHovered,
             S::DialogButton,
             QStringLiteral("Ok"),
             {},
             grey,
             QColor(236, 88, 0)},
            {"kind event",
             {64, 23},
             S::EventKindOn,
             S::EventKindOnPressed,
             S::EventKindOnHovered,
             S::EventKindOn,
             QStringLiteral("\u3000 Event"),
             Qt::AlignLeft | Qt::AlignVCenter,
             grey,
             Qt::white},
            {"option",
             {76, 20},
             S::Option,
             S::OptionPressed,
             S::OptionHovered,
             S::OptionDisabled,
             QStringLiteral("\u3000 ON"),
             Qt::AlignLeft | Qt::AlignVCenter,
             grey,
             Qt::white},
            {"speed",
             {32, 21},
             S::SpeedLabel,
             S::SpeedLabelPressed,
             S::SpeedLabelHovered,
             S::SpeedLabelDisabled,
             QStringLiteral("1x"),
             {},
             grey,
             fromColorRef(0x0086E0)},
        };
        // Rows stack from y 24, each advancing by its own height plus 8. After play (39 high), the
        // next row starts at 71.
        int y = 24;
        for (const Row &row : rows) {
            auto *name = new SkinLabel(this);
            name->setGeometry(8, y, 108, 20);
            name->setText(QString::fromLatin1(row.name));
            name->setFont(small);
            name->setTextColor(QColor(200, 200, 200));
            name->setBackgroundColor(QColor(44, 44, 44));
            name->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
            // The column index becomes the look: 0 normal, 1 hover, 2 pressed, 3 disabled, 4
            // checked, in the order of the heads.
            for (int s = 0; s < 5; ++s) {
                auto *b = new SkinButton(this, 1);
                b->setGeometry(QRect(QPoint(120 + s * 100, y), row.size));
                b->loadSkinBitmaps(row.n, row.p, row.h, row.d);
                b->setText(row.caption);
                b->setTextFormat(row.format);
                b->setTextColor(row.text);
                b->setHotTextColor(row.hot);
                b->setFont(font1);
                m_looks << std::make_pair(b, s);
            }
            y += row.size.height() + 8;
        }
        // Sliders: enabled, filled, dragged, disabled.
        for (int i = 0; i < 4; ++i) {
            auto *s = new SkinSlider(this, 1087 + i);
            s->setGeometry(640, 30 + 26 * i, 170, 14);
            s->loadSliderBitmaps(S::SettingsSliderChannel, 170, 14, 8, 14);
            s->setSliderRange(10);
            s->setSliderSelection(i == 0 ? 6 : 10);
            s->setThumbPosition(4 + i, false);
            if (i >= 1)
                s->setFillPosition(4 + i);
            if (i == 3)
                s->setEnabled(false);
            if (i == 2)
                m_drag = s;
        }
        // Edit boxes: memo style, value box with a border.
        auto *memo = new SkinEdit(this, 26000);
        memo->setGeometry(640, 140, 200, 70);
        memo->setEditFont(false, 20);
        memo->setTextColor(Qt::white);
        memo->setEditBackground(QColor(38, 38, 38));
        memo->setEditText(QStringLiteral("Memo text\nsecond line"));
        auto *value = new SkinEdit(this, 18);
        // The inner edit is rebuilt centred and read-only before geometry, font, colours and
        // border are set.
        value->recreateInnerEdit(SkinEdit::Centre | SkinEdit::ReadOnly);
        value->setGeometry(850, 140, 60, 22);
        value->setEditFont(false, 15);
        value->setTextColor(QColor(18, 177, 209));
        value->setEditBackground(QColor(38, 38, 38));
        value->setBorderWidth(2);
        value->setBorderColors(QColor(78, 123, 164), QColor(192, 195, 200));
        value->setEditText(QStringLiteral("+0.3"));

        auto *list = new RecordingListBox(this, 1052);
        list->setGeometry(640, 220, 202, 160);
        list->loadIconSets(SkinBitmap::NormalKindIcons, SkinBitmap::EventKindIcons,
                           SkinBitmap::MotionKindIcons);
        list->setFont(font1);
        for (int i = 0; i < 20; ++i)
            list->addItem(QStringLiteral("%1%2.7.3-9h%3m7s").arg(i % 3).arg(15).arg(i));
        list->setItemData(1, 1);
        list->setCurrentRow(3);
        SkinScrollArea::attachSkinScrollBars(SkinBitmap::ScrollBarTiles, list);

        auto *title = new SkinLabel(this);
        title->setGeometry(640, 390, 200, 24);
        title->setText(QStringLiteral("Memo  (34/300)"));
        title->setFont(font1);
        title->setTextColor(QColor(153, 153, 153));
        title->setBackgroundColor(QColor(71, 71, 71));
        title->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);

        // A grey panel with four markers, two bookmark and two empty. k = 1 and 3 are recorded
        // with look 1, so one marker of each kind gets a hover move.
        auto *markers = new QWidget(this);
        markers->setGeometry(860, 220, 120, 45);
        markers->setAutoFillBackground(true);
        QPalette graphPal = markers->palette();
        graphPal.setColor(QPalette::Window, QColor(51, 51, 51));
        markers->setPalette(graphPal);
        for (int k = 0; k < 4; ++k) {
            auto *m = new SkinButton(markers, 25001 + k);
            m->move(10 + 28 * k, 0);
            if (k < 2)
                m->loadSkinBitmaps(S::BookmarkMarker, S::BookmarkMarkerHovered, S::BookmarkMarkerHovered,
                                   S::None, S::BookmarkMarkerMask);
            else
                m->loadSkinBitmaps(S::EmptyMarker, S::EmptyMarkerHovered, S::EmptyMarkerHovered, S::None,
                                   S::EmptyMarkerMask);
            if (k % 2)
                m_looks << std::make_pair(m, 1);
        }
    }

    // Puts each recorded control into its state by sending an event or calling a setter. Then it
    // presses on the marked slider's thumb and sends no release.
    void applyLooks()
    {
        for (const auto &[button, look] : m_looks) {
            switch (look) {
            case 1: {
                // A move with no buttons at (2, 2) inside the button, the event the pointer's
                // arrival would send.
                QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(button, &move);
                break;
            }
            case 2:
                button->setDown(true);
                break;
            case 3:
                button->setEnabled(false);
                break;
            case 4:
                button->setKind(SkinButton::Kind::CheckBox);
                button->setChecked(true);
                break;
            default:
                break;
            }
        }
        if (m_drag) {
            // y 7 is the middle of the 14-high slider, and x is 4 right of thumbPixel().
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(m_drag->thumbPixel() + 4, 7),
                              m_drag->mapToGlobal(QPointF(m_drag->thumbPixel() + 4, 7)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_drag, &press);
        }
    }

private:
    // Pairs of a control and its look, 0 to 4, filled by the constructor.
    QList<std::pair<SkinButton *, int>> m_looks;
    // The slider pressed by applyLooks, or null if none was marked.
    SkinSlider *m_drag = nullptr;
};

// Shows the window at 0,0. After 300 ms it runs prepare, then extras. At 900 ms it grabs the
// screen area covering the window and every extra's frame, saves it and quits. Returns 0 only if
// the save worked.
int screenshot(QWidget *window, const QString &out, const std::function<void()> &prepare,
               const std::function<QList<QWidget *>()> &extras = {})
{
    window->move(0, 0);
    window->show();
    // The timer lambdas capture these locals by reference; that holds because exec() below returns
    // only after the second timer has run and quit.
    QList<QWidget *> others;
    QTimer::singleShot(300, [&] {
        prepare();
        if (extras)
            others = extras();
    });
    // Starts at 1, so failure is reported unless the save is reached and succeeds.
    int rc = 1;
    QTimer::singleShot(900, [&] {
        QScreen *screen = window->screen();
        QRect area = window->frameGeometry();
        for (QWidget *w : others)
            area |= w->frameGeometry();
        // Window id 0 grabs from the whole screen, so the union rectangle can take in top-level
        // windows outside the main one.
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        rc = shot.save(out) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A mode and an output path are required. pick also needs a scale and at least one range, but
    // it is not in the usage text.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: skin_gallery sheet|main|states OUT.png [RATIO]\n");
        return 2;
    }
    const QString mode = args[1], out = args[2];
    if (mode == u"sheet")
        return renderSheet(out, args.size() > 3 ? args[3].toDouble() : 2.0);
    if (mode == u"pick" && args.size() > 4)
        return renderPick(out, args[3].toDouble(), args.mid(4));
    if (mode == u"main") {
        MainMock window;
        return screenshot(&window, out, [] {});
    }
    if (mode == u"states") {
        StatesMock window;
        SkinToolTip tip(46, 20, &window);
        tip.setBackgroundColor(QColor(51, 51, 51));
        tip.setTextColor(Qt::white);
        tip.setBorderColor(Qt::black);
        // A 10-second hide delay keeps the tip up well past the grab at 900 ms.
        tip.setHideDelay(10000);
        tip.setFont(vexa::mainWindowFont(1, 1));
        // The boxes have no parent, so each is its own top-level window placed by setPlacement.
        // The third reaches x 1114, beyond the 1000-wide window, which is why their frames join
        // the grab area.
        SkinMessageBox question(nullptr, 1), warning(nullptr, 1), notice(nullptr, 1);
        question.setKind(SkinMessageBox::kKindYesNo);
        question.setText(QStringLiteral("[ 00:40 ] Add Bookmark ?"));
        question.setPlacement(QRect(10, 440, 364, 168));
        warning.setKind(SkinMessageBox::kKindWarning);
        warning.setText(QStringLiteral("300 charater limited."));
        warning.setSecondText(QStringLiteral("second line of a box"));
        warning.setPlacement(QRect(380, 440, 364, 168));
        notice.setKind(SkinMessageBox::kKindInformation);
        notice.setWithoutButtons(true);
        notice.setText(QStringLiteral("Prepare printing..."));
        notice.setPlacement(QRect(750, 440, 364, 139));
        // prepare applies the looks. The extras lambda shows the tip and boxes and returns them so
        // their frames widen the grab.
        return screenshot(&window, out, [&] { window.applyLooks(); }, [&]() -> QList<QWidget *> {
            tip.showTip(QStringLiteral("01:05"), 420, 940);
            question.show();
            warning.show();
            notice.show();
            return {&tip, &question, &warning, &notice};
        });
    }
    // Any other mode exits with 2, as too few arguments do.
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
