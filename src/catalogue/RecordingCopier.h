// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/CardHandle.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace vexa {

// The bytes of one recording, read front to back.
class CopySource
{
public:
    virtual ~CopySource() = default;
    virtual bool open() = 0;
    // Size in bytes once open; -1 when the source cannot tell.
    virtual qint64 size() const = 0;
    // Up to `capacity` bytes: the count read, 0 at the end, less than 0 on failure.
    virtual qint64 read(char *buffer, qint64 capacity) = 0;
    virtual void close() = 0;
    // What went wrong, in a few words, for the log and the tests.
    virtual QString errorString() const = 0;
};

// A recording on the card's Vexa partition, read through the open device, which it holds; the
// library is thread-safe, so this may run beside the user-interface thread.
std::unique_ptr<CopySource> makeCardSource(const CardHandle &device, int fileId);
// A recording file on the PC.
std::unique_ptr<CopySource> makeFileSource(const QString &path);

enum class CopyStatus
{
    Copied,
    Cancelled,
    SourceFailed, // the recording could not be opened or read, or ended early
    TargetFailed, // the file could not be created, written or put in place
};

struct CopyResult
{
    CopyStatus status = CopyStatus::SourceFailed;
    qint64 bytes = 0; // bytes read and written before the copy ended
    QString error;
    bool ok() const { return status == CopyStatus::Copied; }
};

// Bytes asked for per read, as the library's reads are sized.
inline constexpr qint64 kCopyChunk = 262144;

using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Streams the source into `target`. The bytes go to a temporary file beside the target that
// replaces it only when every byte was read and written: a failed or cancelled copy leaves the
// target as it was (absent, or the old file) and no partial file behind. The source's own size
// decides whether it ended early. `progress` runs after every chunk on the calling thread.
CopyResult copyRecording(CopySource &source, const QString &target, const CopyProgress &progress = {},
                         const std::atomic_bool *cancel = nullptr);

// copyRecording() on a worker thread, so that the windows keep answering. Signals arrive on the
// thread that owns the copier. Destroying a running copier cancels the copy and waits for it.
class RecordingCopier : public QObject
{
    Q_OBJECT
public:
    RecordingCopier(std::unique_ptr<CopySource> source, const QString &target, QObject *parent = nullptr);
    ~RecordingCopier() override;

    void start();
    // Asks the copy to stop after the chunk in hand; finished() follows.
    void cancel();
    // True from start() until finished() has been emitted.
    bool isRunning() const { return m_started && !m_done; }
    bool isDone() const { return m_done; }
    // Valid once isDone().
    CopyResult result() const { return m_result; }

signals:
    void progressed(qint64 done, qint64 total);
    void finished();

private:
    std::unique_ptr<CopySource> m_source;
    QString m_target;
    std::atomic_bool m_cancel{false};
    QThread *m_thread = nullptr;
    CopyResult m_result;
    bool m_started = false;
    bool m_done = false;
};

} // namespace vexa
