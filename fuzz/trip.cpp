// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the recordings of a trip (the same bytes twice): the trip writer walks their
// 'movi' lists and copies what it finds. It must fail cleanly or write a recording that the
// reader accepts.

#include "export/TripWriter.h"
#include "streamsource/RecordingReader.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vexa;
    static const QString target = QDir::temp().filePath(QStringLiteral("fuzz-trip-%1.avi").arg(getpid()));
    auto source = std::make_shared<rec::MemoryByteSource>(data, size);
    const TripResult result = writeTrip({source, source}, target);
    if (result.ok()) {
        std::string error;
        std::unique_ptr<rec::FileByteSource> written = rec::FileByteSource::open(QFile::encodeName(target).toStdString(), &error);
        rec::RecordingInfo info;
        if (!written || !rec::readRecordingInfo(*written, info, &error))
            std::abort();
        QFile::remove(target);
    } else if (QFile::exists(target)) {
        std::abort(); // a failed trip leaves nothing behind
    }
    return 0;
}
