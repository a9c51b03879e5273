// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "card/CardWriter.h"
#include "catalogue/RecordingCopier.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QSemaphore>

#include <functional>
#include <memory>

// Sources and cards for the copy tests.
namespace copytest {

// An empty folder of that name inside the test's scratch folder, emptied again on every call.
inline QString emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

inline QByteArray bytes(qint64 size, quint32 seed = 7)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : data)
        c = char(random.bounded(256));
    return data;
}

// Hands out its bytes in reads of the sizes given (cycled), as a device might.
class FakeSource : public vexa::CopySource
{
public:
    FakeSource(QByteArray data, QList<qint64> readSizes = {vexa::kCopyChunk})
        : m_data(std::move(data)), m_sizes(std::move(readSizes)), m_claimed(m_data.size())
    {
    }

    qint64 claimedSize = -2; // -2: the data's size
    int failAtRead = -1;     // this read (from 0) fails
    // Runs before each read with its number; may block (a slow card) or cancel.
    std::function<void(int)> beforeRead;

    bool open() override { return true; }
    qint64 size() const override { return claimedSize == -2 ? m_claimed : claimedSize; }
    qint64 read(char *buffer, qint64 capacity) override
    {
        const int n = m_reads++;
        if (beforeRead)
            beforeRead(n);
        if (n == failAtRead)
            return -1;
        const qint64 want = std::min({m_sizes[n % m_sizes.size()], capacity, qint64(m_data.size()) - m_at});
        memcpy(buffer, m_data.constData() + m_at, size_t(want));
        m_at += want;
        return want;
    }
    void close() override {}
    QString errorString() const override { return QStringLiteral("fake read failure"); }

private:
    QByteArray m_data;
    QList<qint64> m_sizes;
    qint64 m_claimed;
    qint64 m_at = 0;
    int m_reads = 0;
};

// A source whose second read waits until the test opens the gate.
inline std::unique_ptr<FakeSource> gatedSource(const QByteArray &data,
                                               const std::shared_ptr<QSemaphore> &gate)
{
    auto source = std::make_unique<FakeSource>(data, QList<qint64>{1000});
    source->beforeRead = [gate](int n) {
        if (n == 1)
            gate->acquire();
    };
    return source;
}

struct CardFile
{
    const char *folder;
    QString name;
    QByteArray bytes;
};

// A card image holding the files; their file ids in `ids`, in order.
inline bool makeCard(const QString &path, const QList<CardFile> &files, QList<int> *ids)
{
    vexa::card::CardGeometry g;
    g.cardBytes = 64 << 20;
    g.slotBytes = 1 << 20;
    QString error;
    if (!vexa::card::CardWriter::create(path, g, &error))
        return false;
    vexa::card::CardWriter w;
    if (!w.open(path))
        return false;
    for (const CardFile &f : files) {
        const int id = w.addFile(QString::fromLatin1(f.folder), f.name, f.bytes);
        if (id < 1)
            return false;
        ids->append(id);
    }
    return w.close();
}

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace copytest
