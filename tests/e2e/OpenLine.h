#pragma once

#include "app/window/CBrelvinDlg.h"
#include "catalogue/window/CRecListDlg.h"
#include "skin/CIconListBox.h"

#include <QSignalSpy>
#include <QTest>

// As a real double click comes: press, release, double-click press, release.
inline void doubleClick(CIconListBox *list, int position)
{
    const QPoint at = list->visualItemRect(list->item(position)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Opens a line of the recording list by a double click and waits until it has opened.
inline void openLineByDoubleClick(CBrelvinDlg &dlg, int position)
{
    QSignalSpy opened(&dlg, &CBrelvinDlg::recordingOpened);
    doubleClick(dlg.recordingList()->visibleList(), position);
    // Opening runs inside the double click; wait only if it has not happened yet.
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
}
