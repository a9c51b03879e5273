/*
 * The small map window: it loads the map page on creation, and once the page has settled it waits
 * a short time, deletes the map's files from the temp folder and signals that. It remembers the
 * last centre it was sent so that this can be read back later. Its place always follows the main
 * window at a fixed offset, and showing it places it, applies the flag and pushes the state.
 */
#include "maps/window/CSmallMapDlg.h"

#include "app/TempFiles.h"
#include "maps/window/CExplorer1.h"

using namespace vexa;

CSmallMapDlg::CSmallMapDlg(QWidget *owner, MapHost *host, const QString &tempFolder)
    : CMapDlg(owner, host, tempFolder, 2375)
{
    setObjectName(u"small map"_qs);
    resize(kSize);
    m_deleteTimer.setSingleShot(true);
    // The timer is single-shot; on timeout it removes the page files from the temp folder and only
    // then emits pageFilesDeleted.
    connect(&m_deleteTimer, &QTimer::timeout, this, [this] {
        m_deleteTimer.stop();
        deleteMapFiles(m_tempFolder);
        emit pageFilesDeleted();
    });
    startLoading();
}

void CSmallMapDlg::readyTimer()
{
    // Deletion is scheduled only when settleLoadedPage reports success; a second success before
    // the 4000 ms run out restarts the wait.
    if (settleLoadedPage(kBrowser))
        m_deleteTimer.start(4000);
}

bool CSmallMapDlg::centerMap(const QString &latitude, const QString &longitude)
{
    m_lastLatitude = latitude;
    m_lastLongitude = longitude;
    return CMapDlg::centerMap(latitude, longitude);
}

bool CSmallMapDlg::moveMap(double latitude, double longitude)
{
    // Either coordinate below 10 refuses the move and leaves the remembered centre unchanged.
    if (latitude < 10 || longitude < 10)
        return false;
    m_lastLatitude = mapCoordinate(latitude);
    m_lastLongitude = mapCoordinate(longitude);
    return call(u"moveMap"_qs, {m_lastLatitude, m_lastLongitude});
}

void CSmallMapDlg::placeAt(QPoint mainTopLeft)
{
    setGeometry(QRect(mainTopLeft + kOffset, kSize));
}

void CSmallMapDlg::showOn(QPoint mainTopLeft, int flag)
{
    placeAt(mainTopLeft);
    showWithFlag(flag);
    pushState();
}
