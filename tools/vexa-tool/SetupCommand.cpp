// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "core/TextTable.h"
#include "devconfig/SetupFile.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace vexa;

namespace {

int usage()
{
    QTextStream(stderr)
        << "usage: vexa-tool setup show FILE          print the record read from FILE (after the defaults)\n"
           "       vexa-tool setup rewrite IN OUT     read IN (when it exists) and write OUT\n"
           "       vexa-tool setup defaults OUT       write the default setup.xml\n"
           "       vexa-tool setup time FILE Y M D h m s   write Time.cfg after the date checks\n";
    return 2;
}

// Read prints "true", Empty prints "false", and the other results print their own names.
const char *resultWord(SetupReadResult result)
{
    switch (result) {
    case SetupReadResult::Read: return "true";
    case SetupReadResult::Empty: return "false";
    case SetupReadResult::Missing: return "missing";
    case SetupReadResult::Error: return "error";
    }
    // This is reached only for a value outside the four enumerators.
    return "error";
}

int show(const QString &path)
{
    SetupRecord record;
    // The defaults are applied first, so the items the file leaves out show their default values.
    applySetupDefaults(record);
    const SetupReadResult result = readSetupFile(record, path);
    // The output is built as bytes and written with fwrite, so the texts pass to stdout without
    // any QTextStream encoding.
    QByteArray out = QByteArray("read=") + resultWord(result) + '\n';
    for (const auto &[id, value] : setupItemValues(record))
        out += id + '=' + value + '\n'; // texts as the file's bytes
    out += "VideoOutPresent=" + QByteArray::number(int(record.VideoOutPresent)) + '\n';
    out += "TestModePresent=" + QByteArray::number(int(record.TestModePresent)) + '\n';
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    // Only an XML error exits with 2. A missing or empty file still prints the defaults and exits
    // with 0.
    return result == SetupReadResult::Error ? 2 : 0;
}

int write(const SetupRecord &record, const QString &path)
{
    if (writeSetupFile(record, path))
        return 0;
    QTextStream(stderr) << "vexa-tool setup: cannot write " << path << "\n";
    return 1;
}

int rewrite(const QString &in, const QString &out)
{
    SetupRecord record;
    applySetupDefaults(record);
    // Only Error stops the rewrite. A missing IN leaves the record at its defaults, so OUT is then
    // written from the defaults.
    if (readSetupFile(record, in) == SetupReadResult::Error) {
        // A rewrite would turn a damaged file into the defaults; leave that to the user.
        QTextStream(stderr) << "vexa-tool setup: " << in << " cannot be read as XML; nothing written\n";
        return 2;
    }
    return write(record, out);
}

int time(const QStringList &args)
{
    int v[6];
    // args.at(0) is FILE, and entries 1 to 6 are Y M D h m s, each converted by clockFieldValue.
    for (int i = 0; i < 6; ++i)
        v[i] = clockFieldValue(args.at(i + 1));
    if (!isValidClockSetting(v[0], v[1], v[2], v[3], v[4], v[5])) {
        // The message is the program's own English text for an invalid date, and nothing is
        // written.
        QTextStream(stderr) << text(Txt::InputValidDate, int(Lang::English)) << "\n";
        return 1;
    }
    if (!writeTimeFile(args.first(), v[0], v[1], v[2], v[3], v[4], v[5])) {
        QTextStream(stderr) << "vexa-tool setup: cannot write " << args.first() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int runSetupCommand(const QStringList &args)
{
    const QString verb = args.value(0);
    if (verb == u"show"_qs && args.size() == 2)
        return show(args[1]);
    if (verb == u"rewrite"_qs && args.size() == 3)
        return rewrite(args[1], args[2]);
    // "defaults" writes a default-constructed record without reading any file.
    if (verb == u"defaults"_qs && args.size() == 2)
        return write(SetupRecord(), args[1]);
    // Eight arguments are the verb, FILE and six clock fields. args.mid(1) drops the verb, so
    // time() sees FILE first.
    if (verb == u"time"_qs && args.size() == 8)
        return time(args.mid(1));
    return usage();
}
