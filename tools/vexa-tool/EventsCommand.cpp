// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "SourceRecording.h"

#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

using namespace vexa;

namespace {

// The source's catalogue and its index, brought up to date as the drive map does it.
struct IndexedSource
{
    SourceRecording loaded;
    // A reference into `loaded`, so it shows whatever `loadSource` put in that catalogue; it is
    // declared after `loaded`, so the member it binds to is already constructed.
    const Catalogue &catalogue = loaded.catalogue;
    // Filled by `CardIndex::update`, one entry per indexed recording with the drive events found
    // in it; the events and passes commands read only this.
    std::vector<IndexedRecording> index;
    // The outcome of the last `update`, kept so `load` can decide which warnings to print.
    IndexReport report;

    // Returns false only when the source cannot be loaded or the index reports an error; the other
    // index troubles are printed as warnings and the index is still used. Every message is
    // prefixed with the calling command's name.
    bool load(const QString &command, const QString &folder, QTextStream &err)
    {
        if (!loaded.loadSource(command, folder, err))
            return false;
        // The index lives at the default path; `update` gets the card's identity, the catalogue's
        // records and an opener that reads recordings with the PC's zone offset, and writes its
        // results into `index`.
        CardIndex cardIndex(defaultCardIndexPath());
        report = cardIndex.update(cardIdentity(loaded.source), catalogue.records(),
                                  sourceOpener(loaded.source, loaded.device.handle(),
                                               settings::pcZoneOffsetMinutes()),
                                  &index);
        // An error stops here, before any of the softer reports below are printed.
        if (!report.error.isEmpty()) {
            err << "vexa-tool " << command << ": the index " << defaultCardIndexPath()
                << " cannot be used: " << report.error << "\n";
            return false;
        }
        // The index could not be stored, but every recording was read this run, so `index` is
        // still complete.
        if (!report.notKept.isEmpty())
            err << "vexa-tool " << command << ": the index " << defaultCardIndexPath()
                << " cannot be kept (" << report.notKept << "): every recording was read\n";
        if (report.recreated)
            err << "vexa-tool " << command << ": the index " << defaultCardIndexPath()
                << " was damaged and has been made anew\n";
        // Results of the failed writes stand for this run; only their cache is lost.
        if (report.failedWrites > 0)
            err << "vexa-tool " << command << ": " << report.failedWrites << " write(s) to the index "
                << defaultCardIndexPath() << " failed (" << report.storeError
                << "); those recordings are read again next time\n";
        if (report.damaged > 0)
            err << "vexa-tool " << command << ": " << report.damaged << " damaged recording(s) skipped\n";
        return true;
    }
};

// Writes `*value` even on failure; returns false for text that is not a number or whose magnitude
// exceeds `limit`. For example "-91" with limit 90 parses to -91, |-91| = 91 > 90, so false.
bool parseCoordinate(const QString &text, double limit, double *value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::abs(*value) <= limit;
}

} // namespace

// Exits 2 on a usage error, 1 when the source or its index cannot be loaded, and 0 otherwise, even
// when no events are found.
int runEventsCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption jsonOption(u"json"_qs, u"print a JSON array"_qs);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(u"SOURCE"_qs, u"a card's folder or a folder of recordings"_qs);
    // The first element is taken by the parser as the program name, so the command's words are put
    // in front of the arguments.
    if (!parser.parse(QStringList{u"vexa-tool events"_qs} + args) || parser.positionalArguments().size() != 1) {
        err << "usage: vexa-tool events SOURCE [--json]\n";
        return 2;
    }
    IndexedSource source;
    if (!source.load(u"events"_qs, parser.positionalArguments().constFirst(), err))
        return 1;
    QJsonArray array;
    // Output follows the index's order, one line or object per event; recordings without events
    // print nothing.
    for (const IndexedRecording &r : source.index) {
        const QString name = source.catalogue.record(r.record).fileName();
        for (const DriveEvent &e : r.events) {
            if (parser.isSet(jsonOption)) {
                array.append(QJsonObject{{u"recording"_qs, name},
                                         {u"second"_qs, e.second},
                                         {u"kind"_qs, driveEventKindName(e.kind)},
                                         {u"strength"_qs, std::round(e.strength * 10) / 10},
                                         {u"lat"_qs, e.place.latitude},
                                         {u"lon"_qs, e.place.longitude}});
            } else {
                // One space-separated line: name, second, kind, strength, latitude, longitude.
                out << name << ' ' << e.second << ' ' << driveEventKindName(e.kind) << ' '
                    << QString::asprintf("%.1f %.6f %.6f", e.strength, e.place.latitude, e.place.longitude) << '\n';
            }
        }
    }
    // The array is printed once after the loop, so an empty array is still printed when there are
    // no events.
    if (parser.isSet(jsonOption))
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    return 0;
}

int runPassesCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption jsonOption(u"json"_qs, u"print a JSON array"_qs);
    // Takes a value named M; when the option is not given, the default below applies.
    QCommandLineOption radiusOption(u"radius"_qs, u"metres around the place (default 50)"_qs, u"M"_qs);
    parser.addOptions({jsonOption, radiusOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"a card's folder or a folder of recordings"_qs);
    parser.addPositionalArgument(u"LAT"_qs, u"latitude, decimal degrees"_qs);
    parser.addPositionalArgument(u"LON"_qs, u"longitude, decimal degrees"_qs);
    const QString usage = u"usage: vexa-tool passes SOURCE LAT LON [--radius M] [--json]\n"_qs;
    // Negative coordinates must not read as options.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (!parser.parse(QStringList{u"vexa-tool passes"_qs} + args) || parser.positionalArguments().size() != 3) {
        err << usage;
        return 2;
    }
    const QStringList pos = parser.positionalArguments();
    double latitude = 0, longitude = 0;
    // Stays at the default unless `--radius` is given and parses.
    double radius = kDefaultPassRadiusMetres;
    bool radiusOk = true;
    if (parser.isSet(radiusOption))
        radius = parser.value(radiusOption).toDouble(&radiusOk);
    // Every argument is checked before the source is loaded, so bad numbers never touch the index.
    // "95" for LAT, or a radius of "0" or "-5", each gives this message and exit code 2.
    if (!parseCoordinate(pos[1], 90, &latitude) || !parseCoordinate(pos[2], 180, &longitude) || !radiusOk ||
        radius <= 0) {
        err << "vexa-tool passes: LAT, LON and --radius must be numbers (|LAT| <= 90, |LON| <= 180, radius > 0)\n"
            << usage;
        return 2;
    }
    IndexedSource source;
    if (!source.load(u"passes"_qs, pos[0], err))
        return 1;
    QJsonArray array;
    // Each hit names a record, the second of the recording and its distance from the place, all
    // found within `radius` metres.
    for (const PassHit &hit : findPasses(source.index, source.catalogue.records(), latitude, longitude, radius)) {
        const QString name = source.catalogue.record(hit.record).fileName();
        if (parser.isSet(jsonOption)) {
            array.append(QJsonObject{{u"recording"_qs, name},
                                     {u"second"_qs, hit.second},
                                     {u"distance_m"_qs, std::round(hit.distanceMetres * 10) / 10}});
        } else {
            out << name << ' ' << hit.second << ' ' << QString::asprintf("%.1f", hit.distanceMetres) << '\n';
        }
    }
    if (parser.isSet(jsonOption))
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    return 0;
}
