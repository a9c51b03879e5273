// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/CardHandle.h"

#include <QString>
#include <memory>

namespace vexa {

// The open Vexa device of the current source: the library's caller-allocated block, opened
// read-only. Let go of before the next open and on destruction; the card itself closes once
// no job holds a share of it any more.
class VexaDevice
{
public:
    VexaDevice() = default;
    ~VexaDevice();
    VexaDevice(const VexaDevice &) = delete;
    VexaDevice &operator=(const VexaDevice &) = delete;

    bool open(const QString &physicalDrivePath);
    // The same drive through a descriptor already open (the library keeps its own duplicate).
    bool openDescriptor(int fd, const QString &physicalDrivePath);
    void close();
    bool isOpen() const { return bool(m_block); }
    // The block handed to every library call and to the stream source; null while closed.
    void *handle() const { return m_block.get(); }
    // The block with a share of the device, for work that may outlive this hold on it.
    CardHandle share() const { return CardHandle(std::shared_ptr<void>(m_block)); }
    const QString &path() const { return m_path; }

private:
    std::shared_ptr<unsigned char[]> m_block;
    QString m_path;
};

// Starts the library for the lifetime of the object (the main window, the tool).
class VexaLibrary
{
public:
    VexaLibrary();
    ~VexaLibrary();
    VexaLibrary(const VexaLibrary &) = delete;
    VexaLibrary &operator=(const VexaLibrary &) = delete;
};

} // namespace vexa
