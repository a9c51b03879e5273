// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/DiskService.h"

#include "catalogue/SourceProbe.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMap>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace vexa {

DiskDescriptor DiskDescriptor::adopt(int fd)
{
    DiskDescriptor d;
    // A negative fd gives an invalid descriptor with no owner. Otherwise the deleter closes fd
    // once the last copy is gone.
    if (fd >= 0)
        d.m_fd = std::shared_ptr<const int>(new int(fd), [](const int *owned) {
            ::close(*owned);
            delete owned;
        });
    return d;
}

namespace {

const QString kManagerPath = u"/org/freedesktop/UDisks2"_qs;
const QString kBlockInterface = u"org.freedesktop.UDisks2.Block"_qs;
// Long enough for the user to read the prompt and type a password.
constexpr int kPromptTimeoutMs = 120 * 1000;
constexpr int kLookupTimeoutMs = 10 * 1000;

// "ay" device paths come with a closing NUL.
QString devicePathOf(const QByteArray &bytes)
{
    // Without a NUL the whole array is used.
    const qsizetype end = bytes.indexOf('\0');
    return QFile::decodeName(end < 0 ? bytes : bytes.left(end));
}

bool isBlockAt(const QVariantMap &block, const QString &devicePath)
{
    // Either path the service reports for the block is accepted.
    return devicePathOf(block.value(u"Device"_qs).toByteArray()) == devicePath ||
           devicePathOf(block.value(u"PreferredDevice"_qs).toByteArray()) == devicePath;
}

DiskGrant refused(DiskRefusal why, const QString &detail)
{
    DiskGrant g;
    g.refusal = why;
    g.detail = detail;
    return g;
}

DiskGrant fromError(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // When the error has no message, its name is used as the detail.
    const QString detail = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    // A missing service, one without an owner, or one that could not be started maps to NoService.
    // Authorisation errors map to Declined, and anything else maps to Failed.
    if (name == u"org.freedesktop.DBus.Error.ServiceUnknown"_qs || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"_qs ||
        name.startsWith(u"org.freedesktop.DBus.Error.Spawn"_qs))
        return refused(DiskRefusal::NoService, detail);
    if (name.startsWith(u"org.freedesktop.UDisks2.Error.NotAuthorized"_qs) ||
        name == u"org.freedesktop.DBus.Error.AccessDenied"_qs)
        return refused(DiskRefusal::Declined, detail);
    return refused(DiskRefusal::Failed, detail);
}

// The object path of the block device at devicePath, or an empty text with the reason in *grant.
QString findBlockObject(const QDBusConnection &bus, const QString &devicePath, DiskGrant *grant)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kDiskServiceName), kManagerPath,
                                                       u"org.freedesktop.DBus.ObjectManager"_qs, u"GetManagedObjects"_qs);
    // Waits at most kLookupTimeoutMs, 10 seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kLookupTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *grant = fromError(reply);
        return QString();
    }
    if (reply.arguments().isEmpty() || !reply.arguments().constFirst().canConvert<QDBusArgument>()) {
        *grant = refused(DiskRefusal::Failed, u"unexpected answer to GetManagedObjects"_qs);
        return QString();
    }
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    if (objects.currentType() != QDBusArgument::MapType) {
        *grant = refused(DiskRefusal::Failed, u"unexpected answer to GetManagedObjects"_qs);
        return QString();
    }
    QString found;
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        // Every entry is read even after a match, and the first matching object is the one kept.
        objects >> path >> interfaces;
        objects.endMapEntry();
        const auto block = interfaces.constFind(kBlockInterface);
        if (found.isEmpty() && block != interfaces.constEnd() && isBlockAt(*block, devicePath))
            found = path.path();
    }
    objects.endMap();
    if (found.isEmpty())
        *grant = refused(DiskRefusal::Failed, devicePath + u" is not a block device the disk service knows"_qs);
    return found;
}

DiskGrant openBlock(const QDBusConnection &bus, const QString &object)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kDiskServiceName), object, kBlockInterface, u"OpenDevice"_qs);
    // OpenDevice takes the mode "r" and an empty options map.
    call << u"r"_qs << QVariantMap();
    // The service may prompt the user for authorisation, which is why this call waits up to
    // kPromptTimeoutMs, 2 minutes.
    call.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPromptTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fromError(reply);
    if (reply.arguments().isEmpty() || !reply.arguments().constFirst().canConvert<QDBusUnixFileDescriptor>())
        return refused(DiskRefusal::Failed, u"the disk service sent no descriptor"_qs);
    // The message's descriptor is closed with it: keep a duplicate of our own.
    const QDBusUnixFileDescriptor sent = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // F_DUPFD_CLOEXEC gives a new descriptor with close-on-exec set, so programs this one starts
    // do not inherit the disk.
    const int fd = sent.isValid() ? ::fcntl(sent.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return refused(DiskRefusal::Failed, u"the disk service sent no usable descriptor"_qs);
    // "r" asks for a read-only descriptor; a service that handed out more gets no use of it.
    const int flags = ::fcntl(fd, F_GETFL);
    // O_ACCMODE isolates the access mode, so a descriptor opened read-write is refused. It is
    // closed here because nothing has adopted it yet.
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        ::close(fd);
        return refused(DiskRefusal::Failed, u"the disk service did not open the disk read-only"_qs);
    }
    DiskGrant g;
    g.descriptor = DiskDescriptor::adopt(fd);
    return g;
}

} // namespace

DiskGrant requestReadOnlyDisk(const QString &devicePath, const QString &busAddress)
{
    // The static counter gives each call its own connection name ("vexa-disk-service-0", "-1",
    // ...). Concurrent calls therefore neither share a connection nor disconnect each other's.
    static QAtomicInteger<int> serial;
    const QString connectionName = u"vexa-disk-service-"_qs + QString::number(serial.fetchAndAddRelaxed(1));
    QDBusConnection bus = busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName)
                                               : QDBusConnection::connectToBus(busAddress, connectionName);
    DiskGrant grant;
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        grant = refused(DiskRefusal::NoService, why.isEmpty() ? u"the system bus is not reachable"_qs : why);
    } else if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        grant = refused(DiskRefusal::NoService, u"the system bus cannot pass descriptors"_qs);
    } else {
        const QString object = findBlockObject(bus, devicePath, &grant);
        if (!object.isEmpty())
            grant = openBlock(bus, object);
    }
    // The connection is dropped whatever the outcome. A granted descriptor survives because it is
    // a duplicate owned by DiskDescriptor.
    QDBusConnection::disconnectFromBus(connectionName);
    // The log line is written after the disconnect, from the final state of grant.
    if (grant.descriptor.isValid())
        qCInfo(lcSource) << "the disk service opened" << devicePath << "read-only";
    else
        qCInfo(lcSource) << "the disk service did not open" << devicePath << ":" << grant.detail;
    return grant;
}

} // namespace vexa
