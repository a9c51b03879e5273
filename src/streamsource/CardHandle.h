// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace vexa {

// The open card as work that reads it holds it: the library's device block and, when the
// holder shares ownership of the device, its share, so that the card stays open until the last
// job reading it has finished, whoever closes the source meanwhile. A bare block (a test, the
// tool, which own the device for the whole run) is taken as it is.
class CardHandle
{
public:
    CardHandle() = default;
    CardHandle(std::nullptr_t) {}
    CardHandle(void *block) : m_block(block) {}
    CardHandle(std::shared_ptr<void> shared) : m_block(shared.get()), m_share(std::move(shared)) {}

    void *get() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }
    bool isShared() const { return m_share != nullptr; }

private:
    void *m_block = nullptr;
    std::shared_ptr<void> m_share;
};

} // namespace vexa
