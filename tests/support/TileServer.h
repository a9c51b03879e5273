// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A map tile server on 127.0.0.1 for tests: answers every GET with a 256 x 256 PNG (or 503 while
// failing) and keeps the paths asked for.
namespace testsupport {

// Keeps each socket's unread bytes in m_pending, so a request that arrives over several reads is
// answered only once its blank line is in.
class TileServer : public QObject
{
    Q_OBJECT
public:
    // The tile is encoded to PNG once, here, and the same bytes go out in every 200 reply;
    // listen() takes any free port, which base() reads back.
    TileServer()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(230, 226, 214));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        // Loops until no connection is pending, since one newConnection may stand for several
        // sockets; each socket deletes itself when it disconnects.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return u"http://127.0.0.1:%1"_qs.arg(m_server.serverPort()); }
    QStringList paths() const { return m_paths; }
    // True if any path asked since the last clear() starts with prefix; paths keep their order and
    // their repeats.
    bool asked(const QString &prefix) const
    {
        for (const QString &p : m_paths)
            if (p.startsWith(prefix))
                return true;
        return false;
    }
    void clear() { m_paths.clear(); }
    void setFailing(bool failing) { m_failing = failing; }

signals:
    void requested(const QString &path);

private:
    void answer(QTcpSocket *s)
    {
        // Adds the new bytes to what this socket sent before; nothing is answered until the
        // header's ending blank line has arrived.
        m_pending[s] += s->readAll();
        QByteArray &request = m_pending[s];
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The request line "GET /12/3490/1584.png HTTP/1.1" splits on spaces into three fields,
        // and the second is the path; a line with no space gives an empty path, which is still
        // recorded.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        // Removes this request's headers and the four bytes of the blank line, so any bytes left
        // over start the next request.
        request.remove(0, end + 4);
        const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
        m_paths << path;
        QByteArray reply;
        // Both replies carry Cache-Control: no-store, which tells the client not to keep the tile,
        // so a tile shown again comes as a new request.
        if (m_failing)
            reply = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nCache-Control: no-store\r\n\r\n";
        else
            reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: no-store\r\nContent-Length: "
                    + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png;
        s->write(reply);
        // Emitted after the path is stored and the reply queued, so a listener already finds the
        // path in paths().
        emit requested(path);
    }

    QTcpServer m_server;
    QByteArray m_png;
    QStringList m_paths;
    QHash<QTcpSocket *, QByteArray> m_pending;
    bool m_failing = false;
};

// The tile of a position at a zoom, as slippy-map servers number them: "z/x/y".
inline QString tileOf(double latitude, double longitude, int zoom)
{
    const double n = std::pow(2.0, zoom);
    const double latRad = latitude * M_PI / 180.0;
    // Columns count from longitude -180 across 2^zoom tiles: longitude 126.97 at zoom 10 gives
    // 306.97 / 360 * 1024 = 873.2, floor 873.
    const int x = int(std::floor((longitude + 180.0) / 360.0 * n));
    // Web Mercator rows count down from the north edge: latitude 0 gives (1 - 0) / 2 * n, the
    // middle row n / 2.
    const int y = int(std::floor((1.0 - std::asinh(std::tan(latRad)) / M_PI) / 2.0 * n));
    return u"%1/%2/%3"_qs.arg(zoom).arg(x).arg(y);
}

} // namespace testsupport
