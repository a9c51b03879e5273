// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/window/MainWindow.h"
#include "catalogue/window/RecordingListWindow.h"
#include "skin/RecordingListBox.h"

#include <QSignalSpy>
#include <QTest>

// As a real double click comes: press, release, double-click press, release.
inline void doubleClick(RecordingListBox *list, int position)
{
    const QPoint at = list->visualItemRect(list->item(position)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Opens a line of the recording list by a double click and waits until it has opened.
inline void openLineByDoubleClick(MainWindow &dlg, int position)
{
    QSignalSpy opened(&dlg, &MainWindow::recordingOpened);
    doubleClick(dlg.recordingList()->visibleList(), position);
    // Opening runs inside the double click; wait only if it has not happened yet.
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
}
