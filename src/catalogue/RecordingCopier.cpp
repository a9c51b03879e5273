// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/RecordingCopier.h"

#include "core/WholeFile.h"

#include "vexa/zu_vexa.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <vector>

namespace vexa {
namespace {

// Keeps its own copy of the card handle while using the raw device pointer taken from it. It opens
// the recording by id and reads it through the library in chunks. m_number is the open file's
// number, and 0 means none is open.
class CardSource : public CopySource
{
public:
    CardSource(const CardHandle &device, int fileId) : m_card(device), m_device(device.get()), m_fileId(fileId) {}
    ~CardSource() override { close(); }

    bool open() override
    {
        // File ids below 1 are refused here, so the default -1 and 0 never reach the library.
        if (!m_device || m_fileId < 1) {
            m_error = QStringLiteral("no card recording to read");
            return false;
        }
        // A result below 1 is an error code: it goes into the message, and m_number is reset to 0
        // so that close() does nothing.
        m_number = Zu_Vexa_File_Open(m_device, 0, "r", 0, 0, m_fileId);
        if (m_number < 1) {
            m_error = QStringLiteral("the card recording cannot be opened (%1)").arg(m_number);
            m_number = 0;
            return false;
        }
        m_size = Zu_Vexa_File_Size(m_device, m_number);
        return true;
    }

    qint64 size() const override { return m_size; }

    // Each read asks for at most kCopyChunk bytes, with the capacity narrowed to int; a negative
    // count keeps the library's code in the error.
    qint64 read(char *buffer, qint64 capacity) override
    {
        const int got = Zu_Vexa_File_Read(m_device, buffer, int(std::min(capacity, kCopyChunk)), m_number);
        if (got < 0)
            m_error = QStringLiteral("the card cannot be read (%1)").arg(got);
        return got;
    }

    // Closing more than once is harmless, because m_number is zeroed after the first close; the
    // destructor closes too.
    void close() override
    {
        if (m_number >= 1)
            Zu_Vexa_File_Close(m_device, m_number);
        m_number = 0;
    }

    QString errorString() const override { return m_error; }

private:
    CardHandle m_card;
    void *m_device;
    int m_fileId;
    int m_number = 0;
    qint64 m_size = -1;
    QString m_error;
};

class FileSource : public CopySource
{
public:
    explicit FileSource(const QString &path) : m_file(path) {}

    bool open() override { return m_file.open(QIODevice::ReadOnly); }
    // Gives -1 unless the file is open and random-access, so an unknown size skips the length
    // check in copyRecording.
    qint64 size() const override { return m_file.isOpen() && !m_file.isSequential() ? m_file.size() : -1; }
    qint64 read(char *buffer, qint64 capacity) override { return m_file.read(buffer, capacity); }
    void close() override { m_file.close(); }
    QString errorString() const override { return m_file.errorString(); }

private:
    QFile m_file;
};

} // namespace

std::unique_ptr<CopySource> makeCardSource(const CardHandle &device, int fileId)
{
    return std::make_unique<CardSource>(device, fileId);
}

std::unique_ptr<CopySource> makeFileSource(const QString &path)
{
    return std::make_unique<FileSource>(path);
}

// fail() sets the status and error and returns a copy of result, so the bytes counted so far go
// with it. The order is: open the source, arm Closer so every return closes it, open the target,
// then loop.
CopyResult copyRecording(CopySource &source, const QString &target, const CopyProgress &progress,
                         const std::atomic_bool *cancel)
{
    CopyResult result;
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    auto fail = [&](CopyStatus status, const QString &error) {
        result.status = status;
        result.error = error;
        return result;
    };

    if (!source.open())
        return fail(CopyStatus::SourceFailed, source.errorString());
    struct Closer
    {
        CopySource &s;
        ~Closer() { s.close(); }
    } closer{source};

    // Uncommitted, the temporary file goes away with `out`: nothing partial is ever left.
    QSaveFile out(target);
    // With direct-write fallback off, a folder where no temporary file can be made makes open fail
    // instead of writing into the target itself.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(CopyStatus::TargetFailed, out.errorString());

    const qint64 total = source.size();
    std::vector<char> buffer(static_cast<size_t>(kCopyChunk));
    for (;;) {
        if (cancelled()) {
            result.status = CopyStatus::Cancelled;
            return result;
        }
        const qint64 got = source.read(buffer.data(), kCopyChunk);
        if (got == 0)
            break;
        // A count above the chunk size is treated as a source failure, like a negative count.
        if (got < 0 || got > kCopyChunk)
            return fail(CopyStatus::SourceFailed, source.errorString());
        if (!writeWhole(out, buffer.data(), got))
            return fail(CopyStatus::TargetFailed, out.errorString());
        result.bytes += got;
        if (progress)
            progress(result.bytes, total);
    }
    // Only a known size is checked, and with -1 any count passes. A 1,000,000-byte recording that
    // stops at 786,432 bytes fails here, and nothing is committed.
    if (total >= 0 && result.bytes != total) {
        return fail(CopyStatus::SourceFailed,
                    QStringLiteral("the recording ended after %1 of %2 bytes").arg(result.bytes).arg(total));
    }
    // A cancel that arrives after the last chunk still wins, before the commit.
    if (cancelled()) {
        result.status = CopyStatus::Cancelled;
        return result;
    }
    QString why;
    if (!commitWhole(out, &why))
        return fail(CopyStatus::TargetFailed, why);
    result.status = CopyStatus::Copied;
    return result;
}

RecordingCopier::RecordingCopier(std::unique_ptr<CopySource> source, const QString &target, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_target(target)
{
}

// Sets cancel and waits, so the worker never outlives the source, target and result it uses.
RecordingCopier::~RecordingCopier()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

// Runs at most once. With no source, the failure still comes through a queued finished(), so
// callers see it only after start() returns, as with a real copy.
void RecordingCopier::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_source) {
        m_result = CopyResult{CopyStatus::SourceFailed, 0, QStringLiteral("nothing to copy")};
        m_done = true;
        QMetaObject::invokeMethod(this, &RecordingCopier::finished, Qt::QueuedConnection);
        return;
    }
    // The worker writes m_result. m_done is set on the copier's thread only after the worker has
    // finished, so result() is read only once the write is over.
    m_thread = QThread::create([this] {
        m_result = copyRecording(
            *m_source, m_target, [this](qint64 done, qint64 total) { emit progressed(done, total); },
            &m_cancel);
    });
    // QThread::finished comes from the worker; the copier's own finished() from its thread.
    connect(m_thread, &QThread::finished, this, [this] {
        m_done = true;
        emit finished();
    });
    m_thread->start();
}

// Only sets the flag; the worker checks it before each read and again before the commit.
void RecordingCopier::cancel()
{
    m_cancel = true;
}

} // namespace vexa
