// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Recording.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

typedef struct _GstElement GstElement;

namespace vexa {

// One decoded picture, 24-bit BGR rows top first, valid only during the call it is given to.
struct Picture
{
    qint64 timeNs = 0; // in the recording
    QSize size;
    int stride = 0;
    const uchar *bgr = nullptr;
};

// Decodes pictures of one camera, headless and as fast as it can (no clock), range by range:
// the tracker reads forward from a key picture and backward in steps before it.
class PictureReader
{
public:
    PictureReader() = default;
    ~PictureReader();
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    // Builds the graph and decodes the first picture. `scaled` gives every picture that size
    // (empty: the camera's own). False with the reason.
    bool open(const CameraInput &source, QSize scaled = QSize());
    // The camera's own picture size, once open.
    QSize pictureSize() const { return m_native; }
    // The pictures of [fromNs, toNs) in time order to `take`, which returns false to stop. False
    // on a failure (error() says it) or a cancel.
    bool read(qint64 fromNs, qint64 toNs, const std::function<bool(const Picture &)> &take,
              const std::atomic_bool *cancel = nullptr);
    QString error() const { return m_error; }

private:
    bool fail(const QString &why);
    // The camera's pictures to the converter: its own file through a decoder, or its stream of
    // a Vexa recording (the others dropped).
    bool addFile(const CameraInput &source);
    bool addStreamSource(const CameraInput &source);
    bool prerolled();

    GstElement *m_pipeline = nullptr;
    GstElement *m_sink = nullptr;
    GstElement *m_convert = nullptr;
    CameraInput m_source;
    QSize m_native;
    QString m_error;
};

} // namespace vexa
