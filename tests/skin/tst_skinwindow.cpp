// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned window base: the background it paints and which presses move the window.
#include "skin/SkinArt.h"
#include "skin/SkinLabel.h"
#include "skin/SkinWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

using vexa::SkinArt;
using vexa::SkinBitmap;

namespace {

// Test window: a SkinWindow over QWidget with one label and a switch for whether presses on free
// space move it.
class Window : public vexa::SkinWindow<QWidget>
{
public:
    explicit Window(SkinBitmap background) : SkinWindow(nullptr, Qt::FramelessWindowHint, background)
    {
        setGeometry(200, 150, 364, 168);
        m_label = new SkinLabel(this);
        m_label->setGeometry(100, 60, 100, 20);
    }
    SkinLabel *label() const { return m_label; }
    void labelMovesTheWindow() { dragByLabel(m_label); }
    // Read through freeSpaceDrags; each data row sets it before the window is shown.
    bool drags = true;

protected:
    bool freeSpaceDrags() const override { return drags; }

private:
    SkinLabel *m_label = nullptr;
};

// Sends a left-button mouse event to target with the local and global positions both shifted by
// shift, so they move together; a release reports no button held.
void send(QWidget *target, QEvent::Type type, QPoint local, QPoint shift = {})
{
    const QPoint global = target->mapToGlobal(local) + shift;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local + shift), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses on `target`, moves the pointer by (30, 20) with the button down, releases.
void dragBy(QWidget *target)
{
    const QPoint at(5, 5);
    send(target, QEvent::MouseButtonPress, at);
    send(target, QEvent::MouseMove, at, {30, 20});
    send(target, QEvent::MouseButtonRelease, at, {30, 20});
}

} // namespace

class TestSkinWindow : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from the same override folder setting, so one test's art choice cannot
    // reach another.
    void init() { SkinArt::setOverrideFolder(QString()); }

    void paintsItsBackgroundAtTheTopLeft()
    {
        Window window(SkinBitmap::MessageBoxBackground);
        QCOMPARE(window.background(), SkinBitmap::MessageBoxBackground);
        // The label is hidden so that the grab holds only the background.
        window.label()->hide();
        const QImage art = SkinArt::bitmap(SkinBitmap::MessageBoxBackground, 1.0).toImage();
        QCOMPARE(window.grab().toImage().convertToFormat(art.format()), art);

        window.setBackground(SkinBitmap::NoticeBoxBackground);
        const QImage notice = SkinArt::bitmap(SkinBitmap::NoticeBoxBackground, 1.0).toImage();
        // After the switch, only the new bitmap's own rectangle from the top-left is compared.
        QCOMPARE(window.grab().toImage().copy(notice.rect()).convertToFormat(notice.format()), notice);
    }

    void pressesThatMoveTheWindow_data()
    {
        QTest::addColumn<bool>("freeSpaceDrags");
        QTest::addColumn<bool>("labelConnected");
        QTest::addColumn<bool>("onLabel");
        QTest::addColumn<bool>("moves");
        QTest::newRow("free space of a draggable window") << true << false << false << true;
        QTest::newRow("free space of a window that stays") << false << false << false << false;
        // A window that doesn't drag by free space still moves when the press lands on the label
        // passed to dragByLabel, but not on a label that was never passed.
        QTest::newRow("caption label of a window that stays") << false << true << true << true;
        QTest::newRow("any other label of a window that stays") << false << false << true << false;
    }
    void pressesThatMoveTheWindow()
    {
        QFETCH(bool, freeSpaceDrags);
        QFETCH(bool, labelConnected);
        QFETCH(bool, onLabel);
        QFETCH(bool, moves);
        Window window(SkinBitmap::MessageBoxBackground);
        window.drags = freeSpaceDrags;
        if (labelConnected)
            window.labelMovesTheWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint before = window.pos();
        dragBy(onLabel ? static_cast<QWidget *>(window.label()) : &window);
        // A move shifts the window by exactly the pointer's (30, 20).
        QCOMPARE(window.pos(), moves ? before + QPoint(30, 20) : before);
    }
};

QTEST_MAIN(TestSkinWindow)
#include "tst_skinwindow.moc"
