// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamsource/VexaByteSource.h"

#ifdef VEXA_HAVE_CARD_LIBRARY
#include "vexa/zu_vexa.h"
#endif

#include <algorithm>

namespace vexa::rec {

#ifdef VEXA_HAVE_CARD_LIBRARY

// Opens a recording on a Vexa card by file id through the card access library, reads its size
// once, and closes the file number in the destructor. Positioned reads are split into steps of at
// most 1 GiB because the library takes an int count. A step of zero bytes ends a read early with
// the count reached, and a negative step fails the whole read with -1. Without the card library,
// open always fails with a reason and reads return -1.
std::unique_ptr<VexaByteSource> VexaByteSource::open(const CardHandle &device, int fileId, std::string *error)
{
    const int number = Zu_Vexa_File_Open(device.get(), 0, "r", 0, 0, fileId);
    if (number < 1) {
        if (error)
            *error = "the recording cannot be opened on the card";
        return nullptr;
    }
    const long long size = Zu_Vexa_File_Size(device.get(), number);
    if (size < 0) {
        Zu_Vexa_File_Close(device.get(), number);
        if (error)
            *error = "the recording's size cannot be read from the card";
        return nullptr;
    }
    return std::unique_ptr<VexaByteSource>(new VexaByteSource(device, number, int64_t(size)));
}

VexaByteSource::~VexaByteSource()
{
    Zu_Vexa_File_Close(m_device, m_fileNumber);
}

int64_t VexaByteSource::readAt(int64_t offset, void *buffer, int64_t length)
{
    if (offset < 0 || length < 0)
        return -1;
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    while (done < length) {
        const int step = int(std::min<int64_t>(length - done, 1 << 30));
        const int n = Zu_Vexa_File_ReadAt(m_device, out + done, step, offset + done, m_fileNumber);
        if (n < 0)
            return -1;
        // A zero-byte step is taken as the end of the file, so the caller gets a short count
        // rather than an error.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

#else

std::unique_ptr<VexaByteSource> VexaByteSource::open(const CardHandle &, int, std::string *error)
{
    if (error)
        *error = "this build cannot read Vexa cards";
    return nullptr;
}

VexaByteSource::~VexaByteSource() = default;

int64_t VexaByteSource::readAt(int64_t, void *, int64_t)
{
    return -1;
}

#endif

} // namespace vexa::rec
