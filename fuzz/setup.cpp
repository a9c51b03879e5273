// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as "setup.xml", then checks that what was read writes out, reads back
// and writes out again to the same bytes. The bytes go to the reader directly: the file reader
// only adds a stat, an open and one read before the same call, which here cost a file write too.
// Run: fuzz_setup -dict=fuzz/setup.dict CORPUS_DIR
#include "devconfig/SetupFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vexa::SetupRecord record;
    vexa::applySetupDefaults(record);
    // Borrowed, not copied: the reader copies the bytes into its own parsing buffer.
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const vexa::SetupReadResult result = vexa::readSetupBytes(record, content);
    if ((size == 0) != (result == vexa::SetupReadResult::Empty))
        std::abort();

    const QByteArray written = vexa::setupFileBytes(record);
    vexa::SetupRecord back;
    if (vexa::readSetupBytes(back, written) != vexa::SetupReadResult::Read)
        std::abort();
    if (vexa::setupFileBytes(back) != written)
        std::abort();
    return 0;
}
