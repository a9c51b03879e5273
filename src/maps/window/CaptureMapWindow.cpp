// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/CaptureMapWindow.h"

#include "maps/window/MapBrowser.h"

using namespace vexa;

CaptureMapWindow::CaptureMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder)
    : MapWindow(owner, host, tempFolder, SkinBitmap::None)
{
    setObjectName(u"capture map"_qs);
    // Kept below every other window, ignoring input and fully transparent, yet still drawn, so
    // that grab can read its content.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnBottomHint | Qt::WindowTransparentForInput);
    setWindowOpacity(0);
    setGeometry(kPlace);
}

QRect CaptureMapWindow::loadingPlace() const
{
    // The browser's border falls outside the window.
    return {-2, -2, kPlace.width() + 4, kPlace.height() + 4};
}

void CaptureMapWindow::readyTimer()
{
    // No retry: later calls fetch the document themselves.
    if (m_explorer->readyState() == MapBrowser::Complete)
        fetchDocument();
}

bool CaptureMapWindow::moveMap(double latitude, double longitude)
{
    // Exact zero stands for no position; any other coordinate goes to the page's moveMap as a "%f"
    // text.
    if (latitude == 0 || longitude == 0)
        return false;
    return call(u"moveMap"_qs, {mapCoordinate(latitude), mapCoordinate(longitude)});
}

void CaptureMapWindow::printSetup()
{
    const MapViewState &s = m_host->mapViewState();
    // The order is zoom, style and service taken from the host's state, then the marker forced on,
    // and last the print options.
    call(u"changeZoom"_qs, {s.googleZoom, s.daumLevel});
    call(u"changeMapStyle"_qs, {s.style});
    call(u"changeMapMode"_qs, {s.service});
    call(u"setMarker"_qs, {u"1"_qs});
    call(u"setPrintMapOptions"_qs);
}

QImage CaptureMapWindow::picture()
{
    // Grabs the widget as it is drawn now and converts the result to 24-bit RGB without alpha.
    return grab(rect()).toImage().convertToFormat(QImage::Format_RGB888);
}

// Left empty: this window acts on none of the page's requests.
void CaptureMapWindow::onRequest(const QString &)
{
}
