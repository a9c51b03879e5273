// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/VexaDevice.h"

#include "vexa/zu_vexa.h"

#include <QFile>

namespace vexa {

VexaDevice::~VexaDevice()
{
    // This drops only this object's share. The device closes once every share handed out by
    // share() is gone too.
    close();
}

namespace {

// An open block that closes the device when its last holder lets go.
std::shared_ptr<unsigned char[]> sharedBlock(std::unique_ptr<unsigned char[]> block)
{
    // The deleter closes the device before freeing the block. It runs when the last shared_ptr,
    // here or in a CardHandle, lets go.
    return std::shared_ptr<unsigned char[]>(block.release(), [](unsigned char *b) {
        Zu_Vexa_Device_Close(b);
        delete[] b;
    });
}

} // namespace

bool VexaDevice::open(const QString &physicalDrivePath)
{
    // Closing first means a failed open leaves the object closed rather than still holding the
    // previous device.
    close();
    auto block = std::make_unique<unsigned char[]>(ZU_VEXA_DEVICE_SIZE); // zeroed
    // A nonzero result means failure. The unique_ptr then frees the block without calling the
    // close.
    if (Zu_Vexa_Device_Open(QFile::encodeName(physicalDrivePath).constData(), ZU_VEXA_MODE_READ, block.get()) != 0)
        return false;
    m_block = sharedBlock(std::move(block));
    m_path = physicalDrivePath;
    return true;
}

bool VexaDevice::openDescriptor(int fd, const QString &physicalDrivePath)
{
    close();
    auto block = std::make_unique<unsigned char[]>(ZU_VEXA_DEVICE_SIZE); // zeroed
    if (Zu_Vexa_Device_Open_fd(fd, ZU_VEXA_MODE_READ, block.get()) != 0)
        return false;
    m_block = sharedBlock(std::move(block));
    m_path = physicalDrivePath;
    return true;
}

void VexaDevice::close()
{
    m_block.reset();
    m_path.clear();
}

VexaLibrary::VexaLibrary()
{
    // Start and Stop are paired with this object's lifetime.
    Zu_Vexa_Start();
}

VexaLibrary::~VexaLibrary()
{
    Zu_Vexa_Stop();
}

} // namespace vexa
