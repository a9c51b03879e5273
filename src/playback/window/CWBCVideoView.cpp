#include "playback/window/CWBCVideoView.h"

#include <QMetaObject>
#include <QPainter>

CWBCVideoView::CWBCVideoView(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(name);
    // The picture covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CWBCVideoView::~CWBCVideoView()
{
    // Before any member goes: no graph reaches this view from here on. A call already queued
    // to it dies with the object.
    unhook();
}

void CWBCVideoView::offerFrame(const vexa::VideoFrame &frame)
{
    {
        QMutexLocker lock(&m_slotMutex);
        m_offered = frame;
        if (m_deliveryPending)
            return;
        m_deliveryPending = true;
    }
    QMetaObject::invokeMethod(this, &CWBCVideoView::takeOffered, Qt::QueuedConnection);
}

void CWBCVideoView::takeOffered()
{
    {
        QMutexLocker lock(&m_slotMutex);
        m_frame = m_offered;
        m_offered = vexa::VideoFrame();
        m_deliveryPending = false;
    }
    m_shownIsStale = true;
    update();
    emit frameShown();
}

void CWBCVideoView::clearFrame()
{
    QMutexLocker lock(&m_slotMutex);
    m_offered = vexa::VideoFrame();
    m_frame = vexa::VideoFrame();
    m_shown = QImage();
    m_shownIsStale = true;
    update();
}

void CWBCVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const QSize pixels = size() * devicePixelRatioF();
    if (m_shownIsStale || m_shown.size() != pixels) {
        m_shown = m_converter.convert(m_frame, pixels, std::move(m_shown));
        m_shownIsStale = false;
    }
    p.drawImage(rect(), m_shown);
}
