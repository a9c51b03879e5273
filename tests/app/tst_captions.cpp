// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption of the main window and of the recording list, in every language, fits whole in
// the rectangle it is drawn in (the layout's rectangles were drawn for Korean).
#include "core/AppPaths.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinLabel.h"
#include "skin/CaptionFit.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTest>

#include <gst/gst.h>
#include <map>
#include <memory>

using namespace vexa;

namespace {

// Used only to name data rows. The index is the same language number that is passed to window()
// and text(), so a row named Korean runs language 0.
const char *const kLanguageNames[] = {"Korean", "English", "Japanese", "Chinese"};

// How a caption reaches the window: as its own text, or set on a control that shows several.
enum class Shown { AsBuilt, OnSpeedButton, OnCamera1Title };

// One caption to check. name labels the data row, row picks the text from the table, and shown
// tells mainWindowCaption how to find the control that displays it.
struct Caption
{
    const char *name;
    Txt row;
    Shown shown = Shown::AsBuilt;
};

// Camera1 is listed twice: once found by its own text, and once prefixed as the camera-1 title
// button shows it. Speed captions are not in this table; mainWindowCaption_data adds one row per
// speed step.
const Caption kMainCaptions[] = {
    {"kind normal", Txt::KindNormal},      {"kind event", Txt::KindEvent}, {"kind motion", Txt::KindMotion},
    {"G value", Txt::GValue},              {"speed", Txt::Speed},          {"average / max", Txt::AverageMax},
    {"distance", Txt::Distance},           {"memo", Txt::Memo},            {"camera 1", Txt::Camera1},
    {"camera 1 mirrored", Txt::Camera1, Shown::OnCamera1Title},
};

// Returns the table text for the language. For OnCamera1Title a two-character marker is put in
// front, so the width measured is the whole string the title button draws, not only the caption.
QString shownText(const Caption &c, int lang)
{
    const QString caption = text(c.row, lang);
    return c.shown == Shown::OnCamera1Title ? QString::fromUtf16(u"\u25D1\u3000") + caption : caption;
}

} // namespace

class TstCaptions : public QObject
{
    Q_OBJECT
private slots:
    void fitCaption_data();
    void fitCaption();
    void mainWindowCaption_data();
    void mainWindowCaption();
    void listLine_data();
    void listLine();
    void elidedCaptionKeepsItsText();

private:
    // Builds one MainWindow per language the first time it is asked for and caches it in
    // m_windows, so every row of a language reuses a single window.
    MainWindow &window(int lang);

    // Each language gets its own numbered subfolder for config, pictures and temp files, and the
    // whole tree goes away with the test object.
    QTemporaryDir m_dir;
    std::map<int, std::unique_ptr<MainWindow>> m_windows;
};

MainWindow &TstCaptions::window(int lang)
{
    // operator[] inserts an empty pointer on first use, and that empty pointer is what triggers
    // construction below.
    std::unique_ptr<MainWindow> &dlg = m_windows[lang];
    if (!dlg) {
        const QString root = m_dir.filePath(QString::number(lang));
        PathEnvironment env{root + u"/config"_qs, root + u"/pics"_qs, root, root};
        MainWindow::StartOptions options;
        options.paths = AppPaths::derive(root + u"/vexa-player"_qs, env);
        // The window is given whatever folder ensurePrivateFolder returns, not the derived path.
        options.paths.tempFolder = ensurePrivateFolder(options.paths.tempFolder);
        options.language = lang;
        dlg = std::make_unique<MainWindow>(options);
    }
    return *dlg;
}

// The rows cover four cases: a caption kept as it is, one expected to fit without eliding (by the
// row's name, narrower or smaller), one too long at any size, and an empty caption at zero width,
// which must measure 0 <= 0 and stay unelided.
void TstCaptions::fitCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("fits as it is") << u"Memo"_qs << 200 << false;
    QTest::newRow("narrower or smaller") << u"G value"_qs << 30 << false;
    QTest::newRow("too long for any size") << u"Average / Maximum speed of the recording"_qs << 60 << true;
    QTest::newRow("empty") << QString() << 0 << false;
}

void TstCaptions::fitCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(bool, elided);
    const QFont font = mainWindowFont(1, 1);
    const FittedCaption fitted = vexa::fitCaption(caption, font, width);
    QCOMPARE(fitted.elided, elided);
    // Whatever fitCaption chooses, its text in its font must fit the width, and the font never
    // goes below kSmallestCaptionPixelSize.
    QVERIFY(captionWidth(fitted.text, fitted.font) <= width);
    QVERIFY(fitted.font.pixelSize() >= kSmallestCaptionPixelSize);
    if (!elided)
        QCOMPARE(fitted.text, caption);
    // The font must be unchanged only when the original already fits. Memo at 200 px must keep the
    // font exactly, while G value at 30 px may come back in a smaller one.
    if (captionWidth(caption, font) <= width)
        QCOMPARE(fitted.font, font); // a caption that fits keeps its font
}

void TstCaptions::mainWindowCaption_data()
{
    QTest::addColumn<int>("lang");
    // A non-negative value is an index into kMainCaptions. A negative one encodes a speed step as
    // -1 - step, so step 0 is -1 and step 2 is -3, and mainWindowCaption undoes this with -1 -
    // caption.
    QTest::addColumn<int>("caption"); // index into kMainCaptions, or -1 - speed step
    for (int lang = 0; lang < 4; ++lang) {
        for (int i = 0; i < int(std::size(kMainCaptions)); ++i)
            QTest::addRow("%s %s", kLanguageNames[lang], kMainCaptions[i].name) << lang << i;
        for (int step = 0; step < kSpeedStepCount; ++step)
            QTest::addRow("%s speed %s", kLanguageNames[lang], qPrintable(speedLabel(step))) << lang << -1 - step;
    }
}

void TstCaptions::mainWindowCaption()
{
    QFETCH(int, lang);
    QFETCH(int, caption);
    MainWindow &dlg = window(lang);

    FittedCaption fitted;
    QRect rect;
    QString expected;
    // The buttons are shared by the cached window, so showOn sets the text only long enough to
    // read the fitted caption and its rect, then restores the old text for later rows.
    auto showOn = [&](SkinButton *button, const QString &text) {
        const QString before = button->text();
        button->setText(text);
        fitted = button->shownCaption();
        rect = button->captionRect();
        button->setText(before);
    };
    // Every speed label is measured on the NormalSpeed button. For example, caption -3 gives
    // speedLabel(2).
    if (caption < 0) {
        expected = speedLabel(-1 - caption);
        showOn(dlg.button(mainid::NormalSpeed), expected);
    } else if (kMainCaptions[caption].shown == Shown::OnCamera1Title) {
        expected = shownText(kMainCaptions[caption], lang);
        showOn(dlg.button(mainid::Camera1Title), expected);
    } else {
        expected = shownText(kMainCaptions[caption], lang);
        // Counts the labels and the visible buttons whose text equals the caption. Exactly one
        // must match: zero means the caption is not shown, and two means the check would be
        // ambiguous.
        int found = 0;
        for (const SkinLabel *s : dlg.findChildren<SkinLabel *>()) {
            if (s->text() == expected) {
                fitted = s->shownCaption();
                rect = s->captionRect();
                ++found;
            }
        }
        for (const SkinButton *b : dlg.findChildren<SkinButton *>()) {
            // Each kind has an "on" and an "off" button with the same caption and size.
            if (b->text() == expected && !b->isHidden()) {
                fitted = b->shownCaption();
                rect = b->captionRect();
                ++found;
            }
        }
        QVERIFY2(found == 1, qPrintable(u"controls showing '%1': %2"_qs.arg(expected).arg(found)));
    }
    // A pass needs no eliding, the text unchanged, its width within the caption rect, and a line
    // height at most two pixels taller than the rect.
    QVERIFY2(!fitted.elided, qPrintable(fitted.text));
    QCOMPARE(fitted.text, expected);
    const int width = captionWidth(fitted.text, fitted.font);
    QVERIFY2(width <= rect.width(), qPrintable(u"%1 px in %2 px"_qs.arg(width).arg(rect.width())));
    QVERIFY(QFontMetrics(fitted.font).height() <= rect.height() + 2);
}

void TstCaptions::listLine_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("longList");
    for (int lang = 0; lang < 4; ++lang) {
        QTest::addRow("%s short list", kLanguageNames[lang]) << lang << false;
        QTest::addRow("%s long list", kLanguageNames[lang]) << lang << true;
    }
}

void TstCaptions::listLine()
{
    QFETCH(int, lang);
    QFETCH(bool, longList);
    RecordingListWindow list(nullptr, lang);
    list.show();
    // The widest line: every field with two digits.
    RecordingRecord widest;
    widest.kindClass = KindEvent;
    const int time[] = {58, 58, 23, 28, 12, 2018};
    std::copy(std::begin(time), std::end(time), widest.time);
    RecordingList lines;
    lines.longList = longList;
    // Only row 0 gets item data 1, so the two rows checked below cover both item-data values.
    const int count = longList ? 40 : 10;
    for (int i = 0; i < count; ++i) {
        lines.lines << Catalogue::listLine(widest, lang);
        lines.itemData << (i == 0 ? 1 : 0);
    }
    list.setList(lines);
    RecordingListBox *box = list.visibleList();
    // setList must show the long box for a long list and the short box otherwise.
    QCOMPARE(box, longList ? list.longList() : list.shortList());
    for (int row : {0, 1}) {
        const FittedCaption fitted = box->shownText(row);
        const QRect rect = box->textRect(box->visualItemRect(box->item(row)));
        QVERIFY2(!fitted.elided, qPrintable(fitted.text));
        // What is compared is the line after parseItemText, not the raw catalogue line.
        QCOMPARE(fitted.text, RecordingListBox::parseItemText(lines.lines[row]).shown);
        QVERIFY2(captionWidth(fitted.text, fitted.font) <= rect.width(),
                 qPrintable(u"%1 px in %2 px"_qs.arg(captionWidth(fitted.text, fitted.font)).arg(rect.width())));
    }
}

void TstCaptions::elidedCaptionKeepsItsText()
{
    // A label far too small: the caption is elided and the label still knows the whole text.
    SkinLabel label;
    label.setFont(mainWindowFont(1, 1));
    // 20 px is far below the width of the caption in this font, so eliding is forced.
    label.resize(20, 18);
    label.setText(u"Average / Max :"_qs);
    const FittedCaption fitted = label.shownCaption();
    QVERIFY(fitted.elided);
    QVERIFY(captionWidth(fitted.text, fitted.font) <= 20);
    QCOMPARE(label.text(), u"Average / Max :"_qs);
    // ... and offers it as its tooltip.
    label.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &help);
    // QTRY because the tooltip may appear only after the event loop runs.
    QTRY_COMPARE(QToolTip::text(), u"Average / Max :"_qs);
}

int main(int argc, char **argv)
{
    // GStreamer is set up and the stream source registered before QApplication, because the
    // windows are built later inside the test slots.
    gst_init(&argc, &argv);
    vexa::registerStreamSource();
    QApplication app(argc, argv);
    TstCaptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_captions.moc"
