// SPDX-License-Identifier: GPL-3.0-or-later
#include "EmbedCommand.h"

#include "FormWriters.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vexa::embed;

// Validates the options, builds a route, then either writes sidecar bytes or encodes a video and
// assembles it into an MP4. It returns 2 for bad options or when the route or telemetry cannot be
// built, 1 when writing fails, and 0 on success.
int runEmbedCommand(const QStringList &args)
{
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(u"seconds"_qs, u"length"_qs, u"S"_qs, u"10"_qs);
    const QCommandLineOption codecOption(u"codec"_qs, u"h264 or h265"_qs, u"codec"_qs, u"h264"_qs);
    const QCommandLineOption sizeOption(u"size"_qs, u"picture size"_qs, u"WxH"_qs, u"160x120"_qs);
    const QCommandLineOption fpsOption(u"fps"_qs, u"pictures a second"_qs, u"F"_qs, u"15"_qs);
    const QCommandLineOption placeOption(u"place"_qs, u"seoul or santiago"_qs, u"place"_qs, u"seoul"_qs);
    const QCommandLineOption startOption(u"start"_qs, u"the recorder's clock at the start"_qs, u"YYYYMMDD_hhmmss"_qs,
                                         u"20240517_143000"_qs);
    const QCommandLineOption offsetOption(u"clock-offset"_qs, u"recorder clock minus UTC"_qs, u"minutes"_qs,
                                          u"540"_qs);
    const QCommandLineOption brakeOption(u"brake-at"_qs, u"second of the hard braking"_qs, u"S"_qs);
    const QCommandLineOption noFixOption(u"no-fix-at"_qs, u"a second without a fix"_qs, u"S"_qs);
    const QCommandLineOption damageOption(u"damage"_qs, u"damage for bad-input tests"_qs, u"kind"_qs);
    const QCommandLineOption busyOption(u"busy"_qs, u"a picture at a recorder's bit rate"_qs);
    const QCommandLineOption fixHzOption(u"fix-hz"_qs, u"fixes a second (0.2: one every 5 s)"_qs, u"F"_qs);
    parser.addOptions({secondsOption, codecOption, sizeOption, fpsOption, placeOption, startOption, offsetOption,
                       brakeOption, noFixOption, damageOption, busyOption, fixHzOption});
    parser.addPositionalArgument(u"FORM"_qs, u"the telemetry form"_qs);
    parser.addPositionalArgument(u"OUT"_qs, u"the file to write"_qs);
    // The lambda returns 2, so each check can end with "return usage();".
    const auto usage = [&err]() {
        err << "usage: vexa-tool embed FORM OUT [--seconds S] [--codec h264|h265] [--size WxH] [--fps F]\n"
               "       [--place seoul|santiago] [--start YYYYMMDD_hhmmss] [--clock-offset MINUTES]\n"
               "       [--brake-at S] [--no-fix-at S] [--damage KIND] [--busy] [--fix-hz F]\n"
               "  FORM (MP4): "
            << embeddedFormNames().join(u' ') << "\n  FORM (sidecar): " << sidecarFormNames().join(u' ')
            << "\n  KIND: " << damageNames().join(u' ') << "\n";
        return 2;
    };
    // The program name goes first because parse() skips the first element.
    if (!parser.parse(QStringList{u"vexa-tool embed"_qs} + args) || parser.positionalArguments().size() != 2)
        return usage();
    const QString form = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);
    // The form decides the output: a sidecar name writes bytes directly, an embedded name goes
    // through the video encoder, and any other name is a usage error.
    const bool sidecar = sidecarFormNames().contains(form);
    if (!sidecar && !embeddedFormNames().contains(form))
        return usage();

    bool ok = true;
    VideoOptions video;
    // ok tracks only --seconds; --fps has its own flag.
    video.seconds = parser.value(secondsOption).toDouble(&ok);
    bool fpsOk = false;
    video.fps = parser.value(fpsOption).toInt(&fpsOk);
    const QStringList size = parser.value(sizeOption).split(u'x');
    // "160x120" becomes 160 by 120; "160" or "0x120" gives an empty size, which the check below
    // refuses.
    video.size = size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
    video.codec = parser.value(codecOption);
    video.busy = parser.isSet(busyOption);
    Damage damage = Damage::None;
    // Seconds must be above 0 and at most 3600, fps from 1 to 120, the codec h264 or h265, and any
    // --damage name must be known.
    if (!ok || !fpsOk || video.seconds <= 0 || video.seconds > 3600 || video.fps < 1 || video.fps > 120 ||
        video.size.isEmpty() || (video.codec != u"h264" && video.codec != u"h265") ||
        (parser.isSet(damageOption) && !damageFromName(parser.value(damageOption), &damage)))
        return usage();

    RouteOptions route;
    route.place = parser.value(placeOption);
    route.seconds = video.seconds;
    route.startLocal = QDateTime::fromString(parser.value(startOption), u"yyyyMMdd_HHmmss"_qs);
    // The recorder's clock text is parsed without a time zone and then marked UTC, so no local
    // zone shifts it; the recorder's difference from UTC is carried separately in
    // clockOffsetMinutes.
    route.startLocal.setTimeSpec(Qt::UTC);
    // No conversion check is made here: a non-number gives 0.
    route.clockOffsetMinutes = parser.value(offsetOption).toInt();
    if (parser.isSet(brakeOption))
        route.brakeAt = parser.value(brakeOption).toDouble();
    if (parser.isSet(noFixOption))
        route.noFixAt = parser.value(noFixOption).toDouble();
    // This runs before --fix-hz is read, so an explicit --fix-hz value is the last one assigned.
    adaptRoute(form, video.fps, &route);
    if (parser.isSet(fixHzOption)) {
        bool hzOk = false;
        route.fixHz = parser.value(fixHzOption).toDouble(&hzOk);
        // The negated range test also refuses NaN.
        if (!hzOk || !(route.fixHz > 0 && route.fixHz <= 100))
            return usage();
    }
    FixtureRoute fixture;
    QString error;
    if (!makeRoute(route, &fixture, &error)) {
        err << "vexa-tool embed: " << error << "\n";
        return 2;
    }

    if (sidecar) {
        QByteArray bytes;
        QSaveFile f(out);
        // QSaveFile replaces OUT only on commit(), so any failure leaves an existing OUT
        // untouched. The message shows sidecarBytes' error when it set one, and otherwise the
        // file's error.
        if (!sidecarBytes(form, fixture, damage, &bytes, &error) || !f.open(QIODevice::WriteOnly) ||
            f.write(bytes) != bytes.size() || !f.commit()) {
            err << "vexa-tool embed: " << out << ": " << (error.isEmpty() ? f.errorString() : error) << "\n";
            return 1;
        }
        return 0;
    }

    Additions additions;
    if (!embeddedAdditions(form, fixture, damage, video.fps, video.codec == u"h265", &additions, &error)) {
        err << "vexa-tool embed: " << error << "\n";
        return 2;
    }
    // The scratch folder sits beside OUT and is removed when scratch goes out of scope, taking the
    // intermediate video with it.
    const QTemporaryDir scratch(QFileInfo(out).absolutePath() + u"/.embed-XXXXXX"_qs);
    const QString encoded = scratch.filePath(u"video.mp4"_qs);
    // The checks run in order: no scratch folder means no encoding, and a failed encode means no
    // assembly.
    if (!scratch.isValid() || !encodeVideo(video, encoded, &error) ||
        !assembleMp4(encoded, additions, out, &error)) {
        err << "vexa-tool embed: " << out << ": " << error << "\n";
        return 1;
    }
    return 0;
}
