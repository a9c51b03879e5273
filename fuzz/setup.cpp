// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as "setup.xml" through the file reader, then checks that what was
// read writes out, reads back and writes out again to the same bytes.
// Run (the input goes through a file in /dev/shm): fuzz_setup -dict=fuzz/setup.dict CORPUS_DIR
#include "devconfig/SetupFile.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = QStringLiteral("/dev/shm/vexa-fuzz-setup-%1.xml").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    vexa::SetupRecord record;
    vexa::applySetupDefaults(record);
    const vexa::SetupReadResult result = vexa::readSetupFile(record, path);
    if (result == vexa::SetupReadResult::Missing || (size == 0) != (result == vexa::SetupReadResult::Empty))
        std::abort();

    const QByteArray written = vexa::setupFileBytes(record);
    vexa::SetupRecord back;
    if (vexa::readSetupBytes(back, written) != vexa::SetupReadResult::Read)
        std::abort();
    if (vexa::setupFileBytes(back) != written)
        std::abort();
    return 0;
}
