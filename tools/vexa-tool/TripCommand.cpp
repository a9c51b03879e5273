// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "SourceRecording.h"

#include <QCommandLineParser>
#include <QTextStream>

using namespace vexa;

// Returns 2 for bad arguments, 1 when the source cannot be opened or the export fails, and 0 after
// listing or exporting.
int runTripCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the trip's track as GPX 1.1 too"_qs, u"file"_qs);
    QCommandLineOption listOption(u"list"_qs, u"only list the recordings of the trip"_qs);
    parser.addOptions({gpxOption, listOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder or recordings folder"_qs);
    parser.addPositionalArgument(u"FILE-ID"_qs, u"file id or file name of a recording of the trip"_qs);
    parser.addPositionalArgument(u"OUT"_qs, u"the trip's recording (.avi)"_qs);
    // The count of positional arguments depends on a plain search for "--list" made before
    // parsing: "trip card 42 --list" needs two, while an export also needs OUT and so needs three.
    const qsizetype wanted = args.contains(u"--list"_qs) ? 2 : 3;
    // The program name is put first because QCommandLineParser::parse takes the first element as
    // the executable and parses only what follows it.
    if (!parser.parse(QStringList{u"vexa-tool trip"_qs} + args) || parser.positionalArguments().size() != wanted) {
        err << "usage: vexa-tool trip SOURCE FILE-ID OUT.avi [--gpx OUT.gpx]\n"
               "       vexa-tool trip SOURCE FILE-ID --list\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    SourceRecording opened;
    if (!opened.open(u"trip"_qs, parser.positionalArguments().at(0), parser.positionalArguments().at(1), err))
        return 1;
    const Catalogue &catalogue = opened.catalogue;
    const int index = opened.index;
    // The trip is a list of catalogue indices, and both the listing and the export walk it in this
    // order.
    const std::vector<int> trip = catalogueTrip(catalogue, index, opened.access());
    if (parser.isSet(listOption)) {
        for (int i : trip)
            out << catalogue.record(i).fileId << '\t' << catalogue.record(i).fileName() << '\n';
        return 0;
    }
    const QString target = parser.positionalArguments().at(2);
    // An empty path is passed when --gpx is absent.
    const TripResult result = exportTrip(catalogue, trip, opened.access(), target,
                                         parser.isSet(gpxOption) ? parser.value(gpxOption) : QString());
    if (!result.ok()) {
        err << "vexa-tool trip: " << target << ": " << result.error << "\n";
        return 1;
    }
    // The duration goes from milliseconds to seconds with three decimals, so 83250 ms prints as
    // "83.250 s".
    out << trip.size() << " recordings, " << QString::number(result.durationMs / 1000.0, 'f', 3) << " s, "
        << result.bytesRead << " bytes copied\n";
    return 0;
}
