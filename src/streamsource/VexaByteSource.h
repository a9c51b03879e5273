// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/ByteSource.h"

namespace vexa::rec {

// A recording on a Vexa card, read through the access library's positioned reads. The device
// block belongs to the caller and must stay open while this source lives.
class VexaByteSource final : public ByteSource
{
public:
    static std::unique_ptr<VexaByteSource> open(void *device, int fileId, std::string *error);
    ~VexaByteSource() override;
    int64_t size() const override { return m_size; }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override;

private:
    VexaByteSource(void *device, int fileNumber, int64_t size)
        : m_device(device), m_fileNumber(fileNumber), m_size(size)
    {
    }
    void *m_device;
    int m_fileNumber;
    int64_t m_size;
};

} // namespace vexa::rec
