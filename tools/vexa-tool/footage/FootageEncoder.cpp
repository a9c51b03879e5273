// SPDX-License-Identifier: GPL-3.0-or-later
#include "footage/FootageEncoder.h"

#include "container/Mp4Boxes.h"

#include <QFile>
#include <QtEndian>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace vexa::footage {
namespace {

// Audio rate in Hz: 1024 samples a buffer is 64 ms of sound at this rate.
constexpr int kSampleRate = 16000;
constexpr int kSamplesPerBuffer = 1024;
constexpr int kAacBitrate = 32000;
// Seconds from the MP4 epoch, the start of 1904, to the Unix epoch, the start of 1970.
constexpr qint64 kSeconds1904To1970 = 2082844800;

// Gives each camera its own videotestsrc pattern, so files from one recording can be told apart by
// eye. Other, and any role not listed, get colors.
QString patternOf(CameraRole role)
{
    switch (role) {
    case CameraRole::Front: return QStringLiteral("pattern=smpte horizontal-speed=2");
    case CameraRole::Rear: return QStringLiteral("pattern=ball motion=wavy background-color=0xff203040");
    case CameraRole::Interior: return QStringLiteral("pattern=pinwheel");
    case CameraRole::Left: return QStringLiteral("pattern=spokes");
    case CameraRole::Right: return QStringLiteral("pattern=circular");
    case CameraRole::LeftPillar: return QStringLiteral("pattern=checkers-8");
    case CameraRole::RightPillar: return QStringLiteral("pattern=zone-plate kx2=20 ky2=20 kt=1");
    case CameraRole::Other: break;
    }
    return QStringLiteral("pattern=colors");
}

// Both encoders end in a parser so the muxer receives a parsed stream. The h265 branch sets no
// B-frame option.
QString encoderOf(const EncodeOptions &o)
{
    // One second between key frames, as recorders write.
    if (o.codec == QLatin1String("h265"))
        return QStringLiteral("x265enc speed-preset=ultrafast tune=zerolatency key-int-max=%1 log-level=none ! h265parse")
            .arg(o.fps);
    return QStringLiteral("x264enc speed-preset=ultrafast tune=zerolatency bframes=0 key-int-max=%1 threads=1 ! h264parse")
        .arg(o.fps);
}

// Any container other than ts or mov gets mp4mux.
QString muxerOf(const EncodeOptions &o)
{
    if (o.container == QLatin1String("ts"))
        return QStringLiteral("mpegtsmux");
    if (o.container == QLatin1String("mov"))
        return QStringLiteral("qtmux");
    return QStringLiteral("mp4mux");
}

// Builds one pipeline description with an independent branch per camera. Each branch's elements
// carry the camera index in their names (labelN, clockN, fileN, muxN), so encodeRecording can look
// them up, and the audio branch joins the same muxer through its muxN. reference. filesink gets no
// location here. The frame count is rounded and at least 1, so 3 s at 10 fps gives 30.
// QString::arg replaces only %digits, so the strftime-style %Y-%m-%d %H:%M:%S reaches timeoverlay
// untouched.
QString describe(const std::vector<CameraEncode> &cameras, const EncodeOptions &o)
{
    const int frames = std::max(1, int(std::lround(o.seconds * o.fps)));
    // Without auto-resize the text keeps its size on small pictures: 7 points on 160x120.
    const int font = std::max(7, o.size.height() / 17);
    QString description;
    for (size_t c = 0; c < cameras.size(); ++c) {
        description +=
            QStringLiteral("videotestsrc %1 num-buffers=%2 ! "
                           "video/x-raw,format=I420,width=%3,height=%4,framerate=%5/1,pixel-aspect-ratio=1/1 ! "
                           "textoverlay name=label%6 halignment=left valignment=top font-desc=\"Sans Bold %7\" "
                           "auto-resize=false xpad=2 ypad=2 shaded-background=true ! "
                           "timeoverlay name=clock%6 halignment=left valignment=bottom font-desc=\"Sans Bold %7\" "
                           "auto-resize=false xpad=2 ypad=2 show-times-as-dates=true "
                           "datetime-format=\"%Y-%m-%d %H:%M:%S\" shaded-background=true ! "
                           "%8 ! queue ! mux%6. %9 name=mux%6 ! filesink name=file%6 ")
                .arg(patternOf(cameras[c].role))
                .arg(frames)
                .arg(o.size.width())
                .arg(o.size.height())
                .arg(o.fps)
                .arg(c)
                .arg(font)
                .arg(encoderOf(o), muxerOf(o));
        // Sound goes into every camera whose flag is set. Buffers are truncated: 3 s gives 48000 /
        // 1024 = 46 buffers, and at least 1.
        if (cameras[c].sound) {
            const int buffers = int(o.seconds * kSampleRate / kSamplesPerBuffer);
            description += QStringLiteral("audiotestsrc wave=sine freq=440 volume=0.2 samplesperbuffer=%1 num-buffers=%2 ! "
                                          "audio/x-raw,format=S16LE,rate=%3,channels=1,layout=interleaved ! "
                                          "audioconvert ! avenc_aac bitrate=%4 ! queue ! mux%5. ")
                               .arg(kSamplesPerBuffer)
                               .arg(std::max(1, buffers))
                               .arg(kSampleRate)
                               .arg(kAacBitrate)
                               .arg(c);
        }
    }
    return description;
}

// gst_bin_get_by_name hands back a new reference, or null when no element has that name, so each
// caller must unref it.
template<typename T>
T *element(GstElement *pipeline, const QString &name)
{
    return reinterpret_cast<T *>(gst_bin_get_by_name(GST_BIN(pipeline), name.toUtf8().constData()));
}

} // namespace

// The pipeline is built, then each camera's file location, upper-cased label and clock epoch are
// set before it plays, because filesink and the overlays read them when starting. Then the call
// blocks until end-of-stream or an error, and always tears the pipeline down. Last, the movie
// headers of MP4 and MOV files are patched to the recorder's clock.
bool encodeRecording(const std::vector<CameraEncode> &cameras, const EncodeOptions &o, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(describe(cameras, o).toUtf8().constData(), &parseError);
    if (!pipeline || parseError) {
        const QString why = parseError ? QString::fromUtf8(parseError->message) : QString();
        g_clear_error(&parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return fail(QStringLiteral("cannot build the encoder (%1); are the GStreamer plugins installed?").arg(why));
    }
    for (size_t c = 0; c < cameras.size(); ++c) {
        const CameraEncode &camera = cameras[c];
        GstElement *file = element<GstElement>(pipeline, QStringLiteral("file%1").arg(c));
        g_object_set(file, "location", QFile::encodeName(camera.path).constData(), nullptr);
        gst_object_unref(file);
        GstElement *label = element<GstElement>(pipeline, QStringLiteral("label%1").arg(c));
        g_object_set(label, "text", camera.label.toUpper().toUtf8().constData(), nullptr);
        gst_object_unref(label);
        const QDateTime &t = camera.start;
        // GLib takes fractional seconds, so 12 s and 500 ms become 12.5. timeoverlay shows this
        // epoch plus the running time, so the burnt-in clock starts at the camera's start.
        GDateTime *epoch = g_date_time_new_utc(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                               t.time().minute(), t.time().second() + t.time().msec() / 1000.0);
        GstElement *clock = element<GstElement>(pipeline, QStringLiteral("clock%1").arg(c));
        g_object_set(clock, "datetime-epoch", epoch, nullptr);
        gst_object_unref(clock);
        g_date_time_unref(epoch);
    }

    QString failure;
    // If starting fails there is nothing to wait for, but the pipeline is still set to NULL below.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        failure = QStringLiteral("cannot start the encoder");
    } else {
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *msg =
            gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // Only an error message counts as failure. End-of-stream, or no message at all, counts as
        // success.
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            failure = QStringLiteral("encoding failed: %1").arg(QString::fromUtf8(err->message));
            g_clear_error(&err);
        }
        if (msg)
            gst_message_unref(msg);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!failure.isEmpty())
        return fail(failure);
    // A transport stream has no movie header to patch.
    if (o.container == QLatin1String("ts"))
        return true;
    // Stops at the first camera that fails; files patched before it stay patched.
    for (const CameraEncode &camera : cameras) {
        if (!setMovieClock(camera.path, camera.start, error))
            return false;
    }
    return true;
}

// Patches mvhd in place. The creation and modification times are overwritten with the same value,
// and the box keeps its size, so no other offset moves. The reader lives in its own block, so it
// is released before the file is reopened for writing.
bool setMovieClock(const QString &path, const QDateTime &clock, QString *error)
{
    const auto fail = [error, &path](const QString &why) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    };
    std::optional<mp4::Box> mvhd;
    int version = -1;
    {
        std::unique_ptr<mp4::ByteReader> reader = mp4::openFile(path, error);
        if (!reader)
            return false;
        mvhd = mp4::findBox(*reader, {mp4::fourcc("moov"), mp4::fourcc("mvhd")});
        const QByteArray head = mvhd ? reader->read(mvhd->payload(), 1) : QByteArray();
        // Only versions 0 and 1 have a known layout for the times, so any other version is refused
        // below.
        version = head.isEmpty() ? -1 : uint8_t(head[0]);
    }
    if (!mvhd || (version != 0 && version != 1))
        return fail(QStringLiteral("no movie header"));
    // The clock's date and time fields are read as UTC whatever its time spec, then moved to the
    // 1904 epoch: the start of 1970 gives 2082844800.
    const qint64 seconds = QDateTime(clock.date(), clock.time(), Qt::UTC).toSecsSinceEpoch() + kSeconds1904To1970;
    QByteArray times;
    if (version == 0) {
        times.resize(8);
        qToBigEndian<quint32>(quint32(seconds), times.data());
        qToBigEndian<quint32>(quint32(seconds), times.data() + 4);
    } else {
        times.resize(16);
        qToBigEndian<quint64>(quint64(seconds), times.data());
        qToBigEndian<quint64>(quint64(seconds), times.data() + 8);
    }
    QFile file(path);
    // The times start just after the 4 bytes of version and flags in mvhd's payload.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(mvhd->payload() + 4) || file.write(times) != times.size())
        return fail(file.errorString());
    return true;
}

} // namespace vexa::footage
