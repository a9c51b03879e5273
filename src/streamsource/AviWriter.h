// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes a recording the way the recorder does: RIFF AVI with the cameras, the sound and the
// telemetry in JUNK chunks, then the index and the telemetry trailer (docs/recording-format.md).
// GStreamer's avimux cannot write two video streams, hence our own writer.

#include "streamsource/RecordingFormat.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>
#include <vector>

namespace vexa::recorder {

struct VideoFormat
{
    int width = 0;
    int height = 0;
    int fps = 0;
};

struct AudioFormat
{
    enum class Codec
    {
        Aac,
        Pcm
    };
    Codec codec = Codec::Aac;
    int sampleRate = 0;
    int channels = 1;
    int bitrate = 0;      // AAC bits per second, for the header's byte rate
    QByteArray codecData; // AAC AudioSpecificConfig
};

class AviWriter
{
public:
    // The classic RIFF limit that every player honours; a recorder's segments stay far below.
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    // Creates path (replaced only when the recording is complete). One to four cameras.
    bool open(const QString &path, const std::vector<VideoFormat> &cameras,
              const std::optional<AudioFormat> &audio);
    bool addVideoFrame(int camera, const QByteArray &frame, bool keyframe);
    bool addAudio(const QByteArray &chunk); // one AAC frame, or a block of PCM samples
    bool addTelemetry(const std::vector<rec::TelemetryPacket> &packets);
    // Index, telemetry trailer, final header; then the file appears under its name.
    bool finish();
    QString errorString() const { return m_error; }

private:
    struct Stream
    {
        uint32_t chunkId = 0;
        uint32_t chunks = 0;
        uint64_t bytes = 0;
        uint32_t largest = 0;
    };
    struct IndexEntry
    {
        uint32_t id;
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };

    // Chunks are gathered into large writes: a trip copies thousands of small ones.
    static constexpr qint64 kStageSize = 1 << 20;

    QByteArray header() const;
    bool writeChunk(uint32_t id, const char *data, qint64 size);
    bool put(const char *data, qint64 size);
    bool flushStage();
    qint64 position() const { return m_file.pos() + m_stage.size(); }
    bool fail(const QString &message);

    QSaveFile m_file;
    QByteArray m_stage; // written after m_file's position
    std::vector<VideoFormat> m_cameras;
    std::optional<AudioFormat> m_audio;
    std::vector<Stream> m_streams;
    std::vector<IndexEntry> m_index;
    std::vector<rec::TelemetryPacket> m_telemetry;
    qint64 m_moviTag = 0; // position of 'movi', base of the index offsets
    QString m_error;
    bool m_open = false;
};

} // namespace vexa::recorder
