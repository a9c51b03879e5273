// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "card/CardCheck.h"
#include "card/CardWriter.h"
#include "vexa/zu_vexa.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

#include <cstring>
#include <vector>

using namespace vexa::card;

namespace {

// Implements the card subcommand's five actions on a card image: create, add, ls, get and check.
// runCardCommand picks the action from the first argument, and each action parses the rest with
// parse() and returns 2 for bad arguments, 1 for a failure and 0 for success. create and add write
// through CardWriter. ls and get read through the access library, wrapped by Device, which starts
// the library and opens the image for reading, then closes and stops in reverse order when it
// leaves scope. check hands the image to checkCard, and kFolders fixes the four folders' order in
// all output.
constexpr const char *kFolders[] = {"INFINITE", "EVENT", "MOTION", "SELECT"};
constexpr qint64 kMiB = 1024 * 1024;

// Exit code 2 marks bad arguments, as against 1 for failures.
int usage()
{
    QTextStream(stderr)
        << "usage: vexa-tool card create IMAGE --size MIB [--slot-mib N | --slot-kib N]\n"
           "                            [--split I,E,M,S] [--fat-mib N] [--force]\n"
           "       vexa-tool card add IMAGE FOLDER FILE [--name NAME]\n"
           "       vexa-tool card ls IMAGE\n"
           "       vexa-tool card get IMAGE FILE-ID OUT     (OUT - is standard output)\n"
           "       vexa-tool card check IMAGE [--quick]\n"
           "\n"
           "FOLDER is INFINITE, EVENT, MOTION or SELECT. --split gives each folder's share of\n"
           "the recording partition in percent (default 50,20,20,10). ls and add print\n"
           "folder, file id, size and name, separated by tabs.\n";
    return 2;
}

// Prints the message after the command's prefix and returns 1.
int fail(const QString &text)
{
    QTextStream(stderr) << "vexa-tool card: " << text << "\n";
    return 1;
}

// Positional arguments and --options; valueOptions take a value ("--x V" or "--x=V").
struct Arguments
{
    QStringList positional;
    QHash<QString, QString> options;
    QString error;
};

// Arguments that don't start with "--", and "--" alone, are positional. "--x=V" is split at the
// first '='. Parsing stops at the first error, leaving a partial result with error set.
Arguments parse(const QStringList &args, const QStringList &valueOptions, const QStringList &flags)
{
    Arguments out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            out.positional << a;
            continue;
        }
        QString name = a.mid(2);
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        // A flag given with '=' is not taken as a flag: "--force=1" reaches the else branch as an
        // unknown option. A repeated option keeps its last value.
        if (flags.contains(name) && eq < 0) {
            out.options.insert(name, QString());
        } else if (valueOptions.contains(name)) {
            if (eq < 0) {
                if (i + 1 >= args.size()) {
                    out.error = QStringLiteral("--%1 needs a value").arg(name);
                    return out;
                }
                // The next argument is taken as the value even when it starts with "--".
                value = args[++i];
            }
            out.options.insert(name, value);
        } else {
            out.error = QStringLiteral("unknown option %1").arg(a);
            return out;
        }
    }
    return out;
}

// Zero, negative and non-numeric text give false; *value is written either way.
bool positiveNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value > 0;
}

// The two known library codes get their own text; every other code gives the generic read message.
QString deviceError(int code, const QString &image)
{
    switch (code) {
    case ZU_VEXA_ERR_NO_CARD:
        return QStringLiteral("%1 holds no Vexa partition").arg(image);
    case ZU_VEXA_ERR_DAMAGED:
        return QStringLiteral("%1: the Vexa partition is damaged (see vexa-tool card check)").arg(image);
    default:
        return QStringLiteral("cannot read %1").arg(image);
    }
}

// One tab-separated line, the format both ls and add print.
QString line(const QString &folder, int id, qint64 size, const QString &name)
{
    return QStringLiteral("%1\t%2\t%3\t%4\n").arg(folder).arg(id).arg(size).arg(name);
}

int create(const QStringList &args)
{
    const Arguments a = parse(args, {"size", "slot-mib", "slot-kib", "split", "fat-mib"}, {"force"});
    if (!a.error.isEmpty() || a.positional.size() != 1 || !a.options.contains(QStringLiteral("size")))
        return usage();
    CardGeometry g;
    qint64 n = 0;
    // At most 1 << 21 MiB, that is 2,097,152 MiB; n is reused for each numeric option below.
    if (!positiveNumber(a.options.value(QStringLiteral("size")), &n) || n > (qint64(1) << 21))
        return fail(QStringLiteral("--size wants a number of MiB"));
    g.cardBytes = n * kMiB;
    if (a.options.contains(QStringLiteral("slot-mib")) && a.options.contains(QStringLiteral("slot-kib")))
        return fail(QStringLiteral("give --slot-mib or --slot-kib, not both"));
    if (a.options.contains(QStringLiteral("slot-mib"))) {
        if (!positiveNumber(a.options.value(QStringLiteral("slot-mib")), &n) || n > (qint64(1) << 20))
            return fail(QStringLiteral("--slot-mib wants a number of MiB"));
        g.slotBytes = n * kMiB;
    }
    if (a.options.contains(QStringLiteral("slot-kib"))) {
        // Must be a multiple of 4: 64 gives 65,536 bytes, while 6 is refused.
        if (!positiveNumber(a.options.value(QStringLiteral("slot-kib")), &n) || n % 4 != 0 ||
            n > (qint64(1) << 30))
            return fail(QStringLiteral("--slot-kib wants a multiple of 4"));
        g.slotBytes = n * 1024;
    }
    if (a.options.contains(QStringLiteral("fat-mib"))) {
        if (!positiveNumber(a.options.value(QStringLiteral("fat-mib")), &n) || n > (qint64(1) << 20))
            return fail(QStringLiteral("--fat-mib wants a number of MiB"));
        g.fatBytes = n * kMiB;
    }
    if (a.options.contains(QStringLiteral("split"))) {
        // Exactly four integers: toInt clears ok at the first bad part, which ends the loop; only
        // this shape is checked here.
        const QStringList parts = a.options.value(QStringLiteral("split")).split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            g.sharePercent[std::size_t(i)] = parts[i].toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--split wants four percentages, e.g. 50,20,20,10"));
    }
    QString error;
    // --force goes in as the last argument; on failure, error holds CardWriter's text.
    if (!CardWriter::create(a.positional[0], g, &error, a.options.contains(QStringLiteral("force"))))
        return fail(error);
    // Reopens the new image so the printed counts and sizes are what CardWriter reports for it.
    CardWriter writer;
    if (!writer.open(a.positional[0]))
        return fail(writer.errorString());
    QTextStream out(stdout);
    for (const char *folder : kFolders) {
        const QString name = QLatin1String(folder);
        // KiB, truncated: a 1,536-byte slot prints as 1.
        out << name << ": " << writer.slotCount(name) << " slots of " << writer.slotBytes(name) / 1024
            << " KiB\n";
    }
    return 0;
}

int add(const QStringList &args)
{
    const Arguments a = parse(args, {"name"}, {});
    if (!a.error.isEmpty() || a.positional.size() != 3)
        return usage();
    // The folder is upper-cased, so "event" and "EVENT" name the same folder.
    const QString folder = a.positional[1].toUpper();
    const QString file = a.positional[2];
    // Without --name, the name is the file's name without its directories.
    const QString name = a.options.value(QStringLiteral("name"), QFileInfo(file).fileName());
    CardWriter writer;
    if (!writer.open(a.positional[0], CardWriter::Sync::EachFile))
        return fail(writer.errorString());
    // A negative id means the add failed.
    const int id = writer.addFileFromPath(folder, name, file);
    if (id < 0)
        return fail(writer.errorString());
    // Nothing is printed unless close succeeds.
    if (!writer.close())
        return fail(writer.errorString());
    // The size printed is the source file's size on disk.
    QTextStream(stdout) << line(folder, id, QFileInfo(file).size(), name);
    return 0;
}

// Reading goes through the access library, exactly as the player does.
class Device
{
public:
    // Zu_Vexa_Start always runs. Callers must check result() for 0 before using handle().
    explicit Device(const QString &image)
    {
        Zu_Vexa_Start();
        m_result = Zu_Vexa_Device_Open(QFile::encodeName(image).constData(), ZU_VEXA_MODE_READ, m_block);
    }
    // Closes only after a successful open, then calls Stop to match the Start in the constructor.
    ~Device()
    {
        if (m_result == 0)
            Zu_Vexa_Device_Close(m_block);
        Zu_Vexa_Stop();
    }
    int result() const { return m_result; }
    void *handle() { return m_block; }

private:
    // Library state filled on open; its address is the handle passed to every later call.
    unsigned char m_block[ZU_VEXA_DEVICE_SIZE] = {};
    // Stays -1 unless the open returns; 0 means open.
    int m_result = -1;
};

int list(const QStringList &args)
{
    const Arguments a = parse(args, {}, {});
    if (!a.error.isEmpty() || a.positional.size() != 1)
        return usage();
    Device device(a.positional[0]);
    if (device.result() != 0)
        return fail(deviceError(device.result(), a.positional[0]));
    QTextStream out(stdout);
    // Buffer layout: a 32-bit capacity at offset 0, then ZU_VEXA_ENTRY_SIZE-byte entries from
    // offset 4, each starting with its NUL-terminated name.
    std::vector<unsigned char> buffer(ZU_VEXA_LIST_SIZE);
    for (const char *folder : kFolders) {
        // Cleared for each folder, with the capacity written again before the first call.
        std::memset(buffer.data(), 0, buffer.size());
        const std::int32_t capacity = ZU_VEXA_LIST_CAPACITY;
        std::memcpy(buffer.data(), &capacity, sizeof capacity);
        // cursor starts at 1 and is passed by address to each call; a return of 0 ends the folder,
        // and a negative return is an error.
        int cursor = 1;
        int n = 0;
        while ((n = Zu_Vexa_Get_FileList(device.handle(), folder, &cursor, buffer.data(), 0)) > 0) {
            for (int i = 0; i < n; ++i) {
                // Entry i of the n filled by this call.
                const unsigned char *e = buffer.data() + 4 + i * ZU_VEXA_ENTRY_SIZE;
                std::int32_t id = 0;
                qint64 size = 0;
                std::memcpy(&id, e + ZU_VEXA_ENTRY_ID_OFFSET, sizeof id);
                std::memcpy(&size, e + ZU_VEXA_ENTRY_FILE_SIZE_OFFSET, sizeof size);
                out << line(QLatin1String(folder), id, size,
                            QString::fromLatin1(reinterpret_cast<const char *>(e)));
            }
        }
        if (n < 0)
            return fail(QStringLiteral("listing %1 failed (%2)").arg(QLatin1String(folder)).arg(n));
    }
    return 0;
}

int get(const QStringList &args)
{
    const Arguments a = parse(args, {}, {});
    if (!a.error.isEmpty() || a.positional.size() != 3)
        return usage();
    bool ok = false;
    // File ids start at 1, so 0 and negatives are refused before the card is opened.
    const int id = a.positional[1].toInt(&ok);
    if (!ok || id < 1)
        return fail(QStringLiteral("bad file id %1").arg(a.positional[1]));
    Device device(a.positional[0]);
    if (device.result() != 0)
        return fail(deviceError(device.result(), a.positional[0]));
    // A handle below 1 is reported as no such file id.
    const int file = Zu_Vexa_File_Open(device.handle(), 0, "r", 0, 0, id);
    if (file < 1)
        return fail(QStringLiteral("no file id %1 on %2").arg(id).arg(a.positional[0]));

    // A file is replaced only once every byte has been read.
    const bool toStdout = a.positional[2] == QLatin1String("-");
    QFile console;
    QSaveFile saved(a.positional[2]);
    // out points at whichever target is in use, so the copy loop and error text serve both.
    QIODevice *out = toStdout ? static_cast<QIODevice *>(&console) : &saved;
    // On open failure, the card file is closed before returning.
    if (!(toStdout ? console.open(stdout, QIODevice::WriteOnly) : saved.open(QIODevice::WriteOnly))) {
        Zu_Vexa_File_Close(device.handle(), file);
        return fail(QStringLiteral("%1: %2").arg(a.positional[2], out->errorString()));
    }
    std::vector<char> buffer(ZU_VEXA_READ_CHUNK);
    int n = 0;
    while ((n = Zu_Vexa_File_Read(device.handle(), buffer.data(), ZU_VEXA_READ_CHUNK, file)) > 0) {
        if (out->write(buffer.data(), n) != n)
            break;
    }
    Zu_Vexa_File_Close(device.handle(), file);
    // A read error discards the QSaveFile, so an existing OUT is left as it was.
    if (n < 0) {
        saved.cancelWriting();
        return fail(QStringLiteral("reading file id %1 failed (%2)").arg(id).arg(n));
    }
    // n is 0 only at end of file. commit() moves the finished file into place, and flush() pushes
    // standard output.
    if (n > 0 || (toStdout ? !console.flush() : !saved.commit()))
        return fail(QStringLiteral("%1: %2").arg(a.positional[2], out->errorString()));
    return 0;
}

int check(const QStringList &args)
{
    const Arguments a = parse(args, {}, {"quick"});
    if (!a.error.isEmpty() || a.positional.size() != 1)
        return usage();
    // The full check runs unless --quick is given.
    const CardCheckReport report = checkCard(a.positional[0], !a.options.contains(QStringLiteral("quick")));
    QTextStream out(stdout);
    if (!report.readable) {
        out << a.positional[0] << ": not a usable Vexa card: " << report.fatal << "\n";
        return 1;
    }
    for (const QString &folder : report.folders)
        out << folder << "\n";
    for (const QString &damage : report.damage)
        out << "damage: " << damage << "\n";
    if (report.clean())
        out << "ok: " << report.recordings << " recordings, no damage\n";
    else
        out << report.damage.size() << " problems; " << report.recordings << " recordings readable\n";
    // Exit 0 only with no damage; an unreadable card also gives 1.
    return report.clean() ? 0 : 1;
}

} // namespace

// Hands every argument after the action name to the action; a missing or unknown action prints
// usage and returns 2.
int runCardCommand(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QString sub = args[0];
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("create"))
        return create(rest);
    if (sub == QLatin1String("add"))
        return add(rest);
    if (sub == QLatin1String("ls"))
        return list(rest);
    if (sub == QLatin1String("get"))
        return get(rest);
    if (sub == QLatin1String("check"))
        return check(rest);
    return usage();
}
