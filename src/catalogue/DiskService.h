// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

namespace vexa {

// A descriptor this program holds, closed with its last copy (source choices are copied freely).
class DiskDescriptor
{
public:
    DiskDescriptor() = default;
    static DiskDescriptor adopt(int fd);
    int fd() const { return m_fd ? *m_fd : -1; }
    bool isValid() const { return fd() >= 0; }

private:
    std::shared_ptr<const int> m_fd;
};

// Why a card's whole disk could not be read after the system refused to open it for this user.
enum class DiskRefusal : int {
    None = 0,  // read directly, through the disk service, or refused for another reason
    NoService, // no disk service (UDisks2) or no system bus to ask it on
    Declined,  // the service, or the user at its prompt, did not authorise the read
    Failed,    // the service was asked and could not open the disk
};

struct DiskGrant
{
    DiskDescriptor descriptor; // valid when granted
    DiskRefusal refusal = DiskRefusal::None;
    QString detail;            // the service's own words, for the log and the message
};

// The disk service's well-known name.
inline constexpr char kDiskServiceName[] = "org.freedesktop.UDisks2";

// Asks UDisks2 for a read-only descriptor of the block device at devicePath: finds the block
// object whose device is that path and calls its OpenDevice("r"), letting the desktop show its
// authorisation prompt. Blocks until the answer (at most a couple of minutes of prompt).
// busAddress names another bus than the system's (tests run a private one).
DiskGrant requestReadOnlyDisk(const QString &devicePath, const QString &busAddress = QString());

} // namespace vexa
