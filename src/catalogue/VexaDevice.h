// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

namespace vexa {

// The open Vexa device of the current source: the library's caller-allocated block, opened
// read-only. Closed before the next open and on destruction.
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
    const QString &path() const { return m_path; }

private:
    std::unique_ptr<unsigned char[]> m_block;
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
