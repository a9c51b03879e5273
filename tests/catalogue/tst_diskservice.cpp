// SPDX-License-Identifier: GPL-3.0-or-later
// A card this user may not open by name, read through the disk service: the real client talks to
// a small stand-in for UDisks2 on a private bus, which hands out a descriptor of a card image
// (or refuses), while the probe sees the refusal that a desktop user meets.
#include "card/CardWriter.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "vexa/zu_vexa.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

using namespace vexa;

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

namespace {

// OpenDevice is answered only on this interface and only at kCardObject.
const QString kBlockInterface = u"org.freedesktop.UDisks2.Block"_qs;
// The block object that the fake service lists for the card; its Device property is whatever
// listedDevice was given.
const QString kCardObject = u"/org/freedesktop/UDisks2/block_devices/sdb"_qs;

// What the stand-in does when asked to open the card.
enum class Answer { Grant, GrantReadWrite, Refuse };

// What the fake service noticed. The calls are handled on the service thread while the test reads
// from its own, so the test copies this out through seen() under the mutex.
struct Seen
{
    // GetManagedObjects calls received.
    int lookups = 0;
    // OpenDevice calls received; refusedCard compares this with the row's opens column.
    int opens = 0;
    // First argument of the last OpenDevice call; the client is expected to send "r".
    QString mode;
    // Whether the last OpenDevice call allowed interactive authorization, so that a desktop prompt
    // could appear.
    bool interactive = false;
};

// Registered as a virtual object at /org/freedesktop/UDisks2 with SubPath, so calls to every
// object path below it reach handleMessage.
class FakeDiskService : public QDBusVirtualObject
{
public:
    // listedDevice: the card's device as the service knows it; image: what it opens for it.
    FakeDiskService(const QString &listedDevice, const QString &image, Answer answer)
        : m_listedDevice(listedDevice), m_image(image), m_answer(answer)
    {
    }

    // Returns a copy taken under the lock.
    Seen seen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }

    // No introspection data is offered.
    QString introspect(const QString &) const override { return QString(); }

    // Answers two calls and returns false for every other message, leaving it unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Counts the lookup, then replies with three objects: a system disk sda, the card's block
        // object, and a removable reader drive.
        if (message.member() == u"GetManagedObjects" && message.path() == u"/org/freedesktop/UDisks2") {
            {
                QMutexLocker lock(&m_mutex);
                ++m_seen.lookups;
            }
            ObjectMap objects;
            // Device and PreferredDevice are NUL-terminated encoded byte arrays, the form in which
            // the UDisks2 Block interface sends its paths.
            const auto block = [](const QString &device) {
                return InterfaceMap{{u"org.freedesktop.UDisks2.Block"_qs,
                                     QVariantMap{{u"Device"_qs, QFile::encodeName(device) + '\0'},
                                                 {u"PreferredDevice"_qs, QFile::encodeName(device) + '\0'},
                                                 {u"ReadOnly"_qs, false}}}};
            };
            objects.insert(QDBusObjectPath(u"/org/freedesktop/UDisks2/block_devices/sda"_qs), block(u"/dev/sda"_qs));
            // When listedDevice differs from the real device, the client finds no block object for
            // the card. The device-unknown row expects this to end as Failed with no OpenDevice
            // call.
            objects.insert(QDBusObjectPath(kCardObject), block(m_listedDevice));
            objects.insert(QDBusObjectPath(u"/org/freedesktop/UDisks2/drives/Card_Reader"_qs),
                           InterfaceMap{{u"org.freedesktop.UDisks2.Drive"_qs, QVariantMap{{u"Removable"_qs, true}}}});
            return connection.send(message.createReply(QVariant::fromValue(objects)));
        }
        // The mode and the interactive flag are noted before answering, so even a refused call is
        // counted.
        if (message.member() == u"OpenDevice" && message.interface() == kBlockInterface && message.path() == kCardObject) {
            {
                QMutexLocker lock(&m_mutex);
                ++m_seen.opens;
                m_seen.mode = message.arguments().value(0).toString();
                m_seen.interactive = message.isInteractiveAuthorizationAllowed();
            }
            // A dismissed prompt is answered with the NotAuthorizedDismissed error, which the
            // declined row expects to become DiskRefusal::Declined.
            if (m_answer == Answer::Refuse)
                return connection.send(message.createErrorReply(
                    u"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"_qs, u"The authentication dialog was dismissed"_qs));
            // The granted descriptor is opened on the card image, read-only or read-write
            // according to the answer. The read-write row expects the client to end with
            // DiskRefusal::Failed.
            const int fd = ::open(QFile::encodeName(m_image).constData(),
                                  (m_answer == Answer::GrantReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            const QDBusUnixFileDescriptor sent(fd); // keeps its own duplicate
            ::close(fd);
            return connection.send(message.createReply(QVariant::fromValue(sent)));
        }
        return false;
    }

private:
    const QString m_listedDevice;
    const QString m_image;
    const Answer m_answer;
    // Mutable so that the const seen() can lock it.
    mutable QMutex m_mutex;
    Seen m_seen;
};

// Maps n seconds into a day to that time of day. For n = 3661: 3661/3600 = 1, 3661/60 % 60 = 1 and
// 3661 % 60 = 1, giving "20151023_010101_NF.vexa".
QString recordingName(int n)
{
    return QString::asprintf("20151023_%02d%02d%02d_NF.vexa", n / 3600 % 24, n / 60 % 60, n % 60);
}

// Creates an 8 MiB (8 << 20 bytes) card image in 64 KiB slots and adds recordings 1 to n under
// INFINITE, each holding its own name as bytes. Any addFile result below 1 counts as failure.
bool makeCard(const QString &path, int recordings)
{
    card::CardGeometry g;
    g.cardBytes = 8 << 20;
    g.slotBytes = 64 << 10;
    QString error;
    if (!card::CardWriter::create(path, g, &error))
        return false;
    card::CardWriter w;
    if (!w.open(path))
        return false;
    for (int i = 1; i <= recordings; ++i) {
        if (w.addFile(u"INFINITE"_qs, recordingName(i), recordingName(i).toLatin1()) < 1)
            return false;
    }
    return w.close();
}

bool writeText(const QString &path, const QByteArray &text)
{
    // Creates the parent folder first; the result is true only when every byte is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A removable reader "sdb" whose FAT partition is mounted at <dir>/media; the disk is a card image.
SystemLayout fakeSystem(const QTemporaryDir &dir)
{
    // Builds a sysfs-like tree in which dev/block/8:17 links to the partition sdb1 and
    // dev/block/8:16 to its disk sdb, with sdb marked removable.
    const QString sys = dir.filePath(u"sys"_qs);
    QDir().mkpath(dir.filePath(u"media"_qs));
    QDir().mkpath(sys + u"/devices/sdb/sdb1"_qs);
    QDir().mkpath(sys + u"/dev/block"_qs);
    writeText(sys + u"/devices/sdb/sdb1/partition"_qs, "1\n");
    writeText(sys + u"/block/sdb/removable"_qs, "1\n");
    QFile::link(sys + u"/devices/sdb/sdb1"_qs, sys + u"/dev/block/8:17"_qs);
    QFile::link(sys + u"/devices/sdb"_qs, sys + u"/dev/block/8:16"_qs);
    // The second mount line puts 8:17 (sdb1, vfat) at <dir>/media, tying the chosen folder to that
    // partition and so to sdb.
    writeText(dir.filePath(u"mountinfo"_qs), QStringLiteral("22 1 254:1 / / rw - ext4 /dev/root rw\n"
                                                            "40 22 8:17 / %1 rw - vfat /dev/sdb1 rw\n")
                                                 .arg(dir.filePath(u"media"_qs))
                                                 .toUtf8());
    // The dev root returned here is not created; callers create it and place the sdb image in it.
    return SystemLayout{dir.filePath(u"mountinfo"_qs), sys, dir.filePath(u"dev"_qs)};
}

} // namespace

// Lets Answer be a QTest data column fetched with QFETCH.
Q_DECLARE_METATYPE(Answer)

class TstDiskService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedCard_data();
    void refusedCard();
    void unreachableBus();

private:
    // The private dbus-daemon, started in initTestCase and terminated in cleanupTestCase.
    QProcess m_bus;
    // The address the daemon printed. Both the fake service's connection and the probe's layout
    // use it.
    QString m_address;
    // Runs from initTestCase to cleanupTestCase; each row's service object is moved onto it.
    QThread m_serviceThread;
};

void TstDiskService::initTestCase()
{
    // Registers the map types with QtDBus so that the GetManagedObjects reply can marshal
    // QVariant::fromValue(objects).
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ObjectMap>();
    Zu_Vexa_Start();
    // A private bus of our own: nothing of the machine's system or session bus is touched.
    m_bus.start(u"dbus-daemon"_qs, {u"--session"_qs, u"--nofork"_qs, u"--print-address=1"_qs});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon (package dbus-daemon) is needed");
    // Waits up to 10 s for each chunk until a whole line of address text is there.
    while (!m_bus.canReadLine())
        QVERIFY2(m_bus.waitForReadyRead(10000), "dbus-daemon printed no address");
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // The stand-in answers on its own thread, as the real service is another process: the
    // client's call blocks this one.
    m_serviceThread.start();
}

void TstDiskService::cleanupTestCase()
{
    // Stops the service thread before the bus daemon goes, the reverse of the start order.
    m_serviceThread.quit();
    m_serviceThread.wait();
    m_bus.terminate();
    m_bus.waitForFinished();
    Zu_Vexa_Stop();
}

void TstDiskService::refusedCard_data()
{
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("listed");   // the service knows the card's device
    QTest::addColumn<bool>("aCard");    // the device holds a Vexa card
    QTest::addColumn<int>("openError"); // what opening the device by name gives this user
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("opens");     // OpenDevice calls the service saw

    const int vexa = int(SourceMode::Vexa);
    const int noVexa = int(SourceMode::NoVexa);
    // Both EACCES and EPERM from opening by name must lead to asking the service. It grants, so
    // the card is read in Vexa mode.
    QTest::newRow("granted after EACCES") << true << Answer::Grant << true << true << EACCES << vexa
                                          << int(DiskRefusal::None) << 1;
    QTest::newRow("granted after EPERM") << true << Answer::Grant << true << true << EPERM << vexa
                                         << int(DiskRefusal::None) << 1;
    // The service grants, but the device holds 1 MiB of zeros, so the mode is NoVexa with no
    // refusal.
    QTest::newRow("granted, not a card") << true << Answer::Grant << true << false << EACCES << noVexa
                                         << int(DiskRefusal::None) << 1;
    QTest::newRow("declined at the prompt") << true << Answer::Refuse << true << true << EACCES << noVexa
                                            << int(DiskRefusal::Declined) << 1;
    // A descriptor granted for reading and writing is expected to be refused as a failure.
    QTest::newRow("granted read-write") << true << Answer::GrantReadWrite << true << true << EACCES << noVexa
                                        << int(DiskRefusal::Failed) << 1;
    // The service lists the card under dev/sdz, so OpenDevice is never called.
    QTest::newRow("device unknown to the service") << true << Answer::Grant << false << true << EACCES << noVexa
                                                   << int(DiskRefusal::Failed) << 0;
    // No fake service claims the name, so the probe must report NoService without any call.
    QTest::newRow("no service on the bus") << false << Answer::Grant << true << true << EACCES << noVexa
                                           << int(DiskRefusal::NoService) << 0;
    // Every other failure keeps the silent mode 0 and never asks.
    QTest::newRow("device gone") << true << Answer::Grant << true << true << ENOENT << noVexa
                                 << int(DiskRefusal::None) << 0;
    QTest::newRow("read error") << true << Answer::Grant << true << true << EIO << noVexa << int(DiskRefusal::None)
                                << 0;
}

void TstDiskService::refusedCard()
{
    QFETCH(bool, serviceRuns);
    QFETCH(Answer, answer);
    QFETCH(bool, listed);
    QFETCH(bool, aCard);
    QFETCH(int, openError);
    QFETCH(int, mode);
    QFETCH(int, refusal);
    QFETCH(int, opens);

    QTemporaryDir dir;
    // Each row gets its own temporary tree, so device files and links never carry over between
    // rows.
    SystemLayout layout = fakeSystem(dir);
    const QString device = layout.devRoot + u"/sdb"_qs;
    QVERIFY(QDir().mkpath(layout.devRoot));
    // The device holds either a card with three recordings or 1 MiB of zeros.
    if (aCard)
        QVERIFY(makeCard(device, 3));
    else
        QVERIFY(writeText(device, QByteArray(1 << 20, '\0')));
    layout.diskServiceBus = m_address;
    // Opening the device by name always fails with the row's errno, as if this user lacked
    // permission, whatever the file's own modes.
    layout.openDisk = [openError](const QByteArray &) {
        errno = openError;
        return -1;
    };

    // The row's data tag names its bus connection. Each row gets a new connection, which the guard
    // below can close by name.
    const QString connectionName = QString::fromLatin1(QTest::currentDataTag());
    // It lives on the service thread and is deleted there.
    const auto later = [](FakeDiskService *s) { s->deleteLater(); };
    // Stays null when the row has no service. The deleter posts deletion to the object's thread
    // instead of deleting it here.
    std::unique_ptr<FakeDiskService, decltype(later)> service(nullptr, later);
    if (serviceRuns) {
        // A service that does not list the card gets a path under dev that does not exist.
        service.reset(new FakeDiskService(listed ? device : dir.filePath(u"dev/sdz"_qs), device, answer));
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerVirtualObject(u"/org/freedesktop/UDisks2"_qs, service.get(), QDBusConnection::SubPath));
        service->moveToThread(&m_serviceThread); // with what the registration hung on it
        // The service name is claimed last, once the object is registered and on its thread, so a
        // client that finds the name finds the handler in place.
        QVERIFY(bus.registerService(QLatin1String(kDiskServiceName)));
    }
    // Disconnects the row's connection on every exit, including a failed check that returns early.
    const auto stopService = qScopeGuard([&] {
        if (serviceRuns)
            QDBusConnection::disconnectFromBus(connectionName);
    });

    // The probe starts from the mounted folder and uses the layout's mountinfo, sys tree, opener
    // and bus address.
    const SourceChoice choice = chooseSource(dir.filePath(u"media"_qs), layout);
    QCOMPARE(int(choice.mode), mode);
    QCOMPARE(int(choice.refusal), refusal);
    // A granted descriptor is expected only when the card is read in Vexa mode.
    QCOMPARE(choice.grantedDisk.isValid(), mode == int(SourceMode::Vexa));
    if (refusal != int(DiskRefusal::None)) {
        QCOMPARE(choice.physicalDrivePath, device); // the window names the refused disk
        // Every refusal must carry some detail text.
        QVERIFY(!choice.refusalDetail.isEmpty());
    }
    if (service) {
        const Seen seen = service->seen();
        QCOMPARE(seen.opens, opens);
        // Each call that reached the service must have asked for mode r.
        if (opens > 0) {
            QCOMPARE(seen.mode, u"r"_qs);
            QVERIFY(seen.interactive); // the desktop may show its prompt
        }
    }

    if (choice.mode == SourceMode::Vexa) {
        // The load reads through the granted descriptor, not by name: the name is gone now.
        QVERIFY(QFile::remove(device));
        VexaDevice vexaDevice;
        Catalogue catalogue;
        const LoadReport report = loadCatalogue(choice, vexaDevice, catalogue, 1000);
        QVERIFY(report.deviceOpen);
        // All three recordings are listed, and the first record is recording 1, read through the
        // granted descriptor.
        QCOMPARE(report.listed, 3);
        QCOMPARE(catalogue.record(0).fileName(), recordingName(1));
    }
}

// The bus address names a socket path that does not exist, so connecting fails. With opening by
// name also refused, the probe must report NoService and still give detail text.
void TstDiskService::unreachableBus()
{
    QTemporaryDir dir;
    SystemLayout layout = fakeSystem(dir);
    QVERIFY(QDir().mkpath(layout.devRoot));
    QVERIFY(makeCard(layout.devRoot + u"/sdb"_qs, 1));
    layout.diskServiceBus = u"unix:path="_qs + dir.filePath(u"no-bus-here"_qs);
    layout.openDisk = [](const QByteArray &) {
        errno = EACCES;
        return -1;
    };
    const SourceChoice choice = chooseSource(dir.filePath(u"media"_qs), layout);
    QCOMPARE(int(choice.mode), int(SourceMode::NoVexa));
    QCOMPARE(int(choice.refusal), int(DiskRefusal::NoService));
    QVERIFY(!choice.refusalDetail.isEmpty());
}

// No widget is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstDiskService)
#include "tst_diskservice.moc"
