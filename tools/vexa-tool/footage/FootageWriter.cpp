// SPDX-License-Identifier: GPL-3.0-or-later
#include "footage/FootageWriter.h"

#include "footage/FootageSidecars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace vexa::footage {
namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

// A recorder closes a file when it ends: its time on the PC's clock.
bool setEndTime(const QString &path, const QDateTime &end, QString *error)
{
    QFile file(path);
    const QDateTime local(end.date(), end.time(), Qt::LocalTime);
    if (file.open(QIODevice::ReadWrite) && file.setFileTime(local, QFileDevice::FileModificationTime))
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

bool linkOrCopy(const QString &from, const QString &to, QString *error)
{
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to))
        return true;
    if (error)
        *error = to + QStringLiteral(": cannot be linked or copied");
    return false;
}

bool writeSidecars(const QString &root, const QString &base, const FootageOptions &o, double from,
                   const QDateTime &recordingStart, QString *error)
{
    std::vector<RoutePoint> points;
    if (!drivePoints(o.route, o.routeOffset, from, o.encode.seconds, o.brakeAt, points, error))
        return false;
    const QDateTime utc = recorder::utcOfRecorderClock(recordingStart);
    for (const QString &kind : *o.sidecars) {
        QByteArray bytes;
        if (kind == QLatin1String("gps"))
            bytes = gpsSidecar(points, utc);
        else if (kind == QLatin1String("nmea"))
            bytes = nmeaSidecar(points, utc);
        else if (kind == QLatin1String("gpx"))
            bytes = gpxSidecar(points, utc, QFileInfo(base).fileName());
        else
            bytes = gSensorSidecar(points);
        if (!writeFile(root + base + u'.' + kind, bytes, error))
            return false;
    }
    return true;
}

bool writeEvent(const QString &root, const FootageOptions &o, double eventSecond, QString *error)
{
    const QString folder = eventFolder(o.layout);
    if (folder.isEmpty())
        return true;
    std::vector<RoutePoint> at;
    if (!drivePoints(o.route, o.routeOffset, eventSecond, 0.1, o.brakeAt, at, error))
        return false;
    const bool saved = o.layout.kind == QLatin1String("saved");
    const QJsonObject event{
        {QStringLiteral("timestamp"), o.layout.eventTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
        {QStringLiteral("city"), QStringLiteral("Seoul")},
        {QStringLiteral("est_lat"), QString::number(at.front().latitude, 'f', 4)},
        {QStringLiteral("est_lon"), QString::number(at.front().longitude, 'f', 4)},
        {QStringLiteral("reason"), saved ? QStringLiteral("user_interaction_dashcam_icon_tapped")
                                         : QStringLiteral("sentry_aware_object_detection")},
        {QStringLiteral("camera"), QStringLiteral("0")},
    };
    return writeFile(root + folder + QStringLiteral("/event.json"), QJsonDocument(event).toJson(), error);
}

} // namespace

QStringList sidecarKinds()
{
    return {QStringLiteral("gps"), QStringLiteral("3gf"), QStringLiteral("nmea"), QStringLiteral("gpx")};
}

bool checkFootageOptions(FootageOptions &o, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (o.cameras.empty())
        o.cameras = defaultCameras(o.layout.family);
    // Camera 1 (sound, and the start the others' offsets count from) is the first in display order.
    std::sort(o.cameras.begin(), o.cameras.end());
    if (!o.sidecars)
        o.sidecars = defaultSidecars(o.layout.family);
    if (!checkLayout(o.layout, o.cameras, error))
        return false;
    if (o.recordings < 1 || o.recordings > 100000)
        return fail(QStringLiteral("--recordings must be 1 to 100000"));
    if (!(o.encode.seconds >= 1) || o.encode.seconds > 3600)
        return fail(QStringLiteral("--seconds must be 1 to 3600"));
    if (o.encode.codec != QLatin1String("h264") && o.encode.codec != QLatin1String("h265"))
        return fail(QStringLiteral("--codec is h264 or h265"));
    const QSize s = o.encode.size;
    if (s.width() < 16 || s.height() < 16 || s.width() > 3840 || s.height() > 2160 || s.width() % 2 || s.height() % 2)
        return fail(QStringLiteral("picture sizes are even, 16x16 to 3840x2160"));
    if (o.encode.fps < 1 || o.encode.fps > 60)
        return fail(QStringLiteral("--fps must be 1 to 60"));
    if (!o.start.isValid())
        return fail(QStringLiteral("the start time is not valid"));
    if (!recorder::routeNames().contains(o.route))
        return fail(QStringLiteral("unknown route %1 (known: %2)").arg(o.route, recorder::routeNames().join(QStringLiteral(", "))));
    if (o.routeOffset < 0)
        return fail(QStringLiteral("the route offset cannot be negative"));
    if (std::abs(o.offsetMs) > 10000)
        return fail(QStringLiteral("--offset-ms is at most 10000 either way"));
    for (const QString &kind : *o.sidecars) {
        if (!sidecarKinds().contains(kind))
            return fail(QStringLiteral("unknown sidecar %1 (known: %2)").arg(kind, sidecarKinds().join(QStringLiteral(", "))));
    }
    o.encode.container = o.layout.container;
    return true;
}

bool writeFootage(const QString &dir, FootageOptions o, QString *error, const FootageProgress &progress)
{
    if (!checkFootageOptions(o, error))
        return false;
    const QString root = QDir(dir).absolutePath() + u'/';
    const qint64 recordingMs = std::llround(o.encode.seconds * 1000);
    const double total = o.encode.seconds * o.recordings;
    const double eventSecond = o.brakeAt >= 0 && o.brakeAt < total ? o.brakeAt : total - 1;
    o.layout.eventTime = o.start.addMSecs(qint64(eventSecond * 1000));

    std::vector<QString> firstFiles;
    for (int i = 0; i < o.recordings; ++i) {
        const QDateTime recordingStart = o.start.addMSecs(i * recordingMs);
        std::vector<CameraEncode> cameras;
        for (size_t c = 0; c < o.cameras.size(); ++c) {
            CameraEncode camera;
            camera.role = o.cameras[c];
            camera.label = cameraLabel(o.layout, camera.role);
            camera.start = recordingStart.addMSecs(c > 0 ? o.offsetMs : 0);
            camera.path = root + cameraPath(o.layout, camera.role, int(c), i, camera.start);
            camera.sound = c == 0;
            if (!QDir().mkpath(QFileInfo(camera.path).absolutePath())) {
                if (error)
                    *error = QFileInfo(camera.path).absolutePath() + QStringLiteral(": cannot be made");
                return false;
            }
            cameras.push_back(std::move(camera));
        }
        if (o.link && i > 0) {
            for (size_t c = 0; c < cameras.size(); ++c) {
                if (!linkOrCopy(firstFiles[c], cameras[c].path, error))
                    return false;
            }
        } else {
            if (!encodeRecording(cameras, o.encode, error))
                return false;
            for (const CameraEncode &camera : cameras) {
                if (!setEndTime(camera.path, camera.start.addMSecs(recordingMs), error))
                    return false;
                firstFiles.push_back(camera.path);
            }
        }
        if (!o.sidecars->isEmpty()) {
            const QString base = sidecarBase(o.layout, cameras.front().path.mid(root.size()), recordingStart);
            if (!writeSidecars(root, base, o, double(i) * o.encode.seconds, recordingStart, error))
                return false;
        }
        if (progress)
            progress(i + 1);
    }
    return writeEvent(root, o, eventSecond, error);
}

} // namespace vexa::footage
