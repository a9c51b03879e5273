// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/GraphOpening.h"

#include "streamsource/StreamDataSource.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThreadPool>

namespace vexa {
namespace {

// The graphs waiting for an answer, by token; used on the user-interface thread only.
QHash<quint64, GraphOpening::Done> &waiting()
{
    static QHash<quint64, GraphOpening::Done> graphs;
    return graphs;
}

quint64 enlist(GraphOpening::Done done)
{
    static quint64 nextToken = 0;
    const quint64 token = ++nextToken;
    waiting().insert(token, std::move(done));
    return token;
}

// Any thread: the answer goes to the user-interface thread.
void answer(quint64 token, GraphOpening::Result result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token, result = std::move(result)] {
            if (GraphOpening::Done done = waiting().take(token))
                done(result);
        },
        Qt::QueuedConnection);
}

struct HeaderJob
{
    quint64 token;
    QByteArray path;
};

} // namespace

quint64 GraphOpening::readHeader(GstElement *streamSource, const QString &path, Done done)
{
    const quint64 token = enlist(std::move(done));
    // The element is referenced by the call for as long as the job runs.
    gst_element_call_async(
        streamSource,
        [](GstElement *source, gpointer data) {
            const auto *job = static_cast<HeaderJob *>(data);
            StreamDataSource reader(source);
            Result result;
            result.ok = reader && reader.Load(job->path.constData());
            answer(job->token, std::move(result));
        },
        new HeaderJob{token, path.toUtf8()}, [](gpointer data) { delete static_cast<HeaderJob *>(data); });
    return token;
}

quint64 GraphOpening::probeFiles(const std::vector<QString> &paths, Done done)
{
    const quint64 token = enlist(std::move(done));
    QThreadPool::globalInstance()->start([token, paths] {
        Result result;
        for (const QString &path : paths)
            result.cameras.push_back(probeCameraFile(path));
        result.ok = !result.cameras.empty() && result.cameras.front().playable();
        answer(token, std::move(result));
    });
    return token;
}

void GraphOpening::forget(quint64 token)
{
    waiting().remove(token);
}

} // namespace vexa
