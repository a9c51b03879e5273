// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/TelemetryText.h"

#include <QFile>

namespace vexa::recorder {

using rec::TelemetryPacket;

namespace {

// A line is "<ms> <K>" and an optional body after one space; the time must fit in 32 bits and the
// kind is one byte above space, and the packet's data starts with that kind byte.
bool parseLine(const QByteArray &line, TelemetryPacket &packet, QString &why)
{
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const qulonglong ms = line.left(space).toULongLong(&ok);
    // space <= 0 also covers a line with no space (-1) and one starting with a space.
    if (space <= 0 || !ok || ms > 0xFFFFFFFFull) {
        why = QStringLiteral("expected a time in milliseconds");
        return false;
    }
    packet.timeMs = uint32_t(ms);
    const QByteArray rest = line.mid(space + 1);
    if (rest.isEmpty() || uint8_t(rest[0]) <= ' ') {
        why = QStringLiteral("expected a packet kind after the time");
        return false;
    }
    const char kind = rest[0];
    if (rest.size() > 1 && rest[1] != ' ') {
        why = QStringLiteral("the packet kind is one character");
        return false;
    }
    // A line ending right after the kind gives an empty body.
    const QByteArray body = rest.mid(2);
    packet.data.assign(1, uint8_t(kind));
    // "100 M 1 2 3" becomes the seven bytes M 0 0 0 1 2 3, the layout formatTelemetryText reads
    // back from indexes 4 to 6.
    if (kind == 'M') {
        const QList<QByteArray> values = body.split(' ');
        if (values.size() != 3) {
            why = QStringLiteral("an M packet has three values");
            return false;
        }
        packet.data.insert(packet.data.end(), {0, 0, 0});
        for (const QByteArray &v : values) {
            const uint n = v.toUInt(&ok);
            if (!ok || n > 255) {
                why = QStringLiteral("M values are 0 to 255");
                return false;
            }
            packet.data.push_back(uint8_t(n));
        }
        return true;
    }
    // Other kinds keep the body verbatim; the limit counts the kind byte too.
    packet.data.insert(packet.data.end(), body.begin(), body.end());
    if (packet.data.size() > size_t(rec::kMaxPacketLength)) {
        why = QStringLiteral("a packet holds at most %1 bytes").arg(rec::kMaxPacketLength);
        return false;
    }
    return true;
}

} // namespace

// The caller's vector is replaced only on success; equal times are allowed, CRLF endings are
// accepted, and error line numbers count from 1, skipped lines included.
bool parseTelemetryText(const QByteArray &text, std::vector<TelemetryPacket> &packets, QString *error)
{
    std::vector<TelemetryPacket> parsed;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        TelemetryPacket packet;
        QString why;
        // The time-order check runs only on a line that parsed, so a parse error keeps its own
        // reason.
        if (parseLine(line, packet, why) && !parsed.empty() && packet.timeMs < parsed.back().timeMs)
            why = QStringLiteral("packets must be in time order");
        if (!why.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        parsed.push_back(std::move(packet));
    }
    packets = std::move(parsed);
    return true;
}

bool readTelemetryFile(const QString &path, std::vector<TelemetryPacket> &packets, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString why;
    // The parse error already names the line, so only the path is put in front.
    if (!parseTelemetryText(file.readAll(), packets, &why)) {
        if (error)
            *error = path + QStringLiteral(", ") + why;
        return false;
    }
    return true;
}

// Seven-byte M packets print their last three bytes as numbers, other packets print their kind and
// the rest of their bytes verbatim, and an empty packet prints '?'.
QByteArray formatTelemetryText(const std::vector<TelemetryPacket> &packets)
{
    QByteArray out;
    for (const TelemetryPacket &p : packets) {
        out += QByteArray::number(p.timeMs) + ' ' + char(p.data.empty() ? '?' : p.data[0]);
        if (!p.data.empty() && p.data[0] == 'M' && p.data.size() == 7) {
            out += ' ' + QByteArray::number(p.data[4]) + ' ' + QByteArray::number(p.data[5]) + ' ' +
                   QByteArray::number(p.data[6]);
        } else if (p.data.size() > 1) {
            out += ' ';
            out.append(reinterpret_cast<const char *>(p.data.data()) + 1, qsizetype(p.data.size() - 1));
        }
        out += '\n';
    }
    return out;
}

} // namespace vexa::recorder
