// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/ByteSource.h"
#include "streamsource/CardHandle.h"

namespace vexa::rec {

// A recording on a Vexa card, read through the access library's positioned reads. It holds the
// card as it was handed over: a shared card stays open while this source lives; a bare block
// must be kept open by its owner.
class VexaByteSource final : public ByteSource
{
public:
    static std::unique_ptr<VexaByteSource> open(const CardHandle &device, int fileId, std::string *error);
    ~VexaByteSource() override;
    int64_t size() const override { return m_size; }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override;

private:
    VexaByteSource(const CardHandle &device, int fileNumber, int64_t size)
        : m_card(device), m_device(device.get()), m_fileNumber(fileNumber), m_size(size)
    {
    }
    CardHandle m_card;
    void *m_device;
    int m_fileNumber;
    int64_t m_size;
};

} // namespace vexa::rec
