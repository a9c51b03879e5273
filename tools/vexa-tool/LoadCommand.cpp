// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "card/CardCheck.h"
#include "core/TextTable.h"
#include "catalogue/Recording.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/Footage.h"
#include "catalogue/VexaDevice.h"
#include "vexa/CardFormat.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <array>

using namespace vexa;

namespace {

const char *kindWord(KindClass kind)
{
    switch (kind) {
    case KindEvent: return "event";
    case KindMotion: return "motion";
    case KindNormal: break;
    }
    return "normal";
}

// A file whose partition table names a Vexa partition, whatever state that partition is in.
bool claimsVexaPartition(const QString &path)
{
    QFile file(path);
    std::array<std::uint8_t, card::kSectorSize> sector{};
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(reinterpret_cast<char *>(sector.data()), qint64(sector.size())) != qint64(sector.size()))
        return false;
    card::Mbr mbr;
    if (!card::decodeMbr(sector.data(), &mbr))
        return false;
    for (const card::MbrPartition &partition : mbr) {
        if (partition.type == card::kPartitionTypeVexa)
            return true;
    }
    return false;
}

// A folder source that the player lists as PC files because no card image in it passed the
// library's check: the images there whose Vexa partition is damaged, with why.
QStringList damagedCardImages(const QString &folder)
{
    QStringList problems;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        if (parseRecordingName(fi.fileName()) || !claimsVexaPartition(fi.absoluteFilePath()))
            continue;
        const card::CardCheckReport check = card::checkCard(fi.absoluteFilePath(), false);
        if (!check.readable)
            problems << fi.absoluteFilePath() + u": the Vexa partition cannot be read: "_qs + check.fatal;
    }
    return problems;
}

// Why a card source did not list cleanly, one line a reason; empty when it did. The player
// shows what it can read; the tool says what it could not.
QStringList cardProblems(const SourceChoice &source, const LoadReport &report)
{
    // Another recorder's card is no damaged Vexa card.
    if (source.mode == SourceMode::NoVexa)
        return report.listed > 0 ? QStringList() : QStringList{u"no usable Vexa partition"_qs};
    if (source.mode != SourceMode::Vexa)
        return {};
    // A disk opened for us by the disk service cannot be opened again by name to be checked.
    if (source.grantedDisk.isValid())
        return report.deviceOpen ? QStringList{} : QStringList{u"the Vexa partition cannot be opened"_qs};
    const card::CardCheckReport check = card::checkCard(source.physicalDrivePath, false);
    if (!check.readable)
        return {u"the Vexa partition cannot be read: "_qs + check.fatal};
    QStringList problems;
    for (const QString &damage : check.damage)
        problems << u"damage: "_qs + damage;
    if (!report.deviceOpen && problems.isEmpty())
        problems << u"the Vexa partition cannot be opened"_qs;
    return problems;
}

} // namespace

int runLoadCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption descOption(u"desc"_qs, u"newest first"_qs);
    QCommandLineOption kindsOption(u"kinds"_qs, u"kinds to list: normal,event,motion"_qs, u"list"_qs,
                                   u"normal,event,motion"_qs);
    QCommandLineOption langOption(u"lang"_qs, u"language of the list lines: ko, en, ja or zh"_qs, u"code"_qs, u"ko"_qs);
    parser.addOptions({descOption, kindsOption, langOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder, recordings folder or another recorder's footage folder"_qs);
    if (!parser.parse(QStringList{u"vexa-tool load"_qs} + args) || parser.positionalArguments().size() != 1) {
        err << "usage: vexa-tool load SOURCE [--desc] [--kinds normal,event,motion] [--lang ko|en|ja|zh]\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    const QString sourceArg = parser.positionalArguments().constFirst();
    if (!QFileInfo(sourceArg).isDir()) {
        err << "vexa-tool load: " << sourceArg << ": no such folder\n";
        return 1;
    }
    const int lang = languageFromCode(parser.value(langOption));
    if (lang < 0) {
        err << "vexa-tool load: unknown language " << parser.value(langOption) << "\n";
        return 2;
    }
    KindFilter filter{false, false, false};
    for (const QString &kind : parser.value(kindsOption).split(u',', Qt::SkipEmptyParts)) {
        if (kind == u"normal")
            filter.normal = true;
        else if (kind == u"event")
            filter.event = true;
        else if (kind == u"motion")
            filter.motion = true;
        else {
            err << "vexa-tool load: unknown kind " << kind << "\n";
            return 2;
        }
    }

    VexaLibrary library;
    VexaDevice device;
    Catalogue catalogue;
    const SourceChoice source = chooseSource(sourceArg);
    if (source.refusal != DiskRefusal::None) {
        err << "vexa-tool load: cannot read " << source.physicalDrivePath << ": " << source.refusalDetail << "\n";
        return 1;
    }
    const LoadReport report = loadCatalogue(source, device, catalogue);
    if (!report.family.isEmpty())
        err << "family: " << report.family << "\n";
    const RecordingList list = catalogue.refresh(filter, !parser.isSet(descOption), lang);
    for (qsizetype i = 0; i < list.lines.size(); ++i) {
        const int index = catalogue.recordOfListPosition(int(i));
        if (index < 0) {
            out << "\n";
            continue;
        }
        // The list text starts with the kind's digit, which the list window draws as an icon.
        const RecordingRecord &r = catalogue.record(index);
        // A Vexa recording's cameras are known only once it is opened: the column stays empty.
        out << kindWord(r.kindClass) << '\t' << list.lines[i].mid(1) << '\t' << QString::asprintf("%012.0f", r.key)
            << '\t' << r.fileName() << '\t' << Recording(r, {}).cameraLabels() << '\n';
    }
    out.flush();
    const QStringList problems = cardProblems(source, report);
    const QString where = source.physicalDrivePath.isEmpty() ? sourceArg : source.physicalDrivePath;
    for (const QString &problem : problems)
        err << "vexa-tool load: " << where << ": " << problem << "\n";
    const QStringList images = source.mode == SourceMode::Folder ? damagedCardImages(source.sourcePath) : QStringList();
    for (const QString &problem : images)
        err << "vexa-tool load: " << problem << "\n";
    for (const QString &problem : report.problems)
        err << "vexa-tool load: " << sourceArg << ": " << problem << "\n";
    if (!problems.isEmpty() || !images.isEmpty() || !report.problems.isEmpty())
        return 1;
    if (catalogue.count() == 0)
        err << "vexa-tool load: " << sourceArg << ": no recordings\n";
    return 0;
}
