// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "footage/FootageWriter.h"

#include <QRegularExpression>
#include <QTextStream>

using namespace vexa;
using namespace vexa::footage;

namespace {

// Prints the synopsis and the family names to stderr, and returns 2 so callers can return it
// directly.
int usage()
{
    QTextStream(stderr)
        << "usage: vexa-tool footage FAMILY DIR [--recordings N] [--seconds S] [--cameras LIST]\n"
           "                 [--codec h264|h265] [--size WxH] [--fps N] [--start \"YYYY-MM-DD hh:mm:ss\"]\n"
           "                 [--kind KIND] [--route city|parked] [--route-offset S] [--brake-at S]\n"
           "                 [--sidecars gps,3gf,nmea,gpx|none] [--offset-ms N] [--counter]\n"
           "                 [--container mp4|mov|ts] [--link]\n"
           "\n"
           "FAMILY is one of: "
        << familyNames().join(QStringLiteral(", "))
        << ".\n"
           "Writes consecutive recordings in that family's folder layout and names under DIR.\n";
    return 2;
}

} // namespace

// Parses by hand: FAMILY and DIR come first, then each option is followed by its value except the
// flags `--counter` and `--link`. Bad syntax exits 2, and so does a failed `checkFootageOptions`;
// a failed write exits 1.
int runFootageCommand(const QStringList &arguments)
{
    QTextStream err(stderr);
    QStringList args = arguments;
    // "footage --seconds 5" is rejected here because FAMILY and DIR cannot be options.
    if (args.size() < 2 || args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--")))
        return usage();
    FootageOptions o;
    o.layout.family = args.takeFirst();
    const QString dir = args.takeFirst();
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--counter")) {
            o.layout.counter = true;
            continue;
        }
        if (option == QLatin1String("--link")) {
            o.link = true;
            continue;
        }
        // A valued option at the end with nothing after it.
        if (args.isEmpty()) {
            err << "vexa-tool footage: " << option << " needs a value\n";
            return usage();
        }
        const QString value = args.takeFirst();
        bool ok = true;
        if (option == QLatin1String("--recordings")) {
            o.recordings = value.toInt(&ok);
        } else if (option == QLatin1String("--seconds")) {
            o.encode.seconds = value.toDouble(&ok);
        } else if (option == QLatin1String("--cameras")) {
            // The list replaces the defaults. "other" is matched separately; an unknown word
            // clears `ok` while the rest are still read, and the bad value is reported after the
            // loop.
            o.cameras.clear();
            for (const QString &word : value.split(u',')) {
                const std::optional<CameraRole> role = word == QLatin1String("other") ? CameraRole::Other
                                                                                      : cameraRoleOfWord(word);
                ok = ok && role;
                if (role)
                    o.cameras.push_back(*role);
            }
        } else if (option == QLatin1String("--codec")) {
            o.encode.codec = value;
        } else if (option == QLatin1String("--size")) {
            // Each side takes one to five digits. On a mismatch the size becomes 0x0, but `ok` is
            // false, so parsing stops before that size is used.
            static const QRegularExpression size(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const QRegularExpressionMatch m = size.match(value);
            ok = m.hasMatch();
            o.encode.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (option == QLatin1String("--fps")) {
            o.encode.fps = value.toInt(&ok);
        } else if (option == QLatin1String("--start")) {
            o.start = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The time given is read as UTC; an unparsable string leaves `start` invalid, which
            // the next line catches.
            o.start.setTimeSpec(Qt::UTC);
            ok = o.start.isValid();
        } else if (option == QLatin1String("--kind")) {
            o.layout.kind = value;
        } else if (option == QLatin1String("--route")) {
            o.route = value;
        } else if (option == QLatin1String("--route-offset")) {
            o.routeOffset = value.toDouble(&ok);
        } else if (option == QLatin1String("--brake-at")) {
            o.brakeAt = value.toDouble(&ok);
            // A negative brake time is rejected even when it parses.
            ok = ok && o.brakeAt >= 0;
        } else if (option == QLatin1String("--sidecars")) {
            // "none" gives an empty list, so no sidecar files are asked for.
            o.sidecars = value == QLatin1String("none") ? QStringList() : value.split(u',');
        } else if (option == QLatin1String("--offset-ms")) {
            o.offsetMs = value.toInt(&ok);
        } else if (option == QLatin1String("--container")) {
            o.layout.container = value;
        } else {
            err << "vexa-tool footage: unknown option " << option << "\n";
            return usage();
        }
        // The first bad value ends parsing with exit code 2; later options are not read.
        if (!ok) {
            err << "vexa-tool footage: bad value for " << option << ": " << value << "\n";
            return 2;
        }
    }
    QString why;
    // Checks on the options together come after all of them are read, since one option may depend
    // on another.
    if (!checkFootageOptions(o, &why)) {
        err << "vexa-tool footage: " << why << "\n";
        return 2;
    }
    if (!writeFootage(dir, o, &why)) {
        err << "vexa-tool footage: " << why << "\n";
        return 1;
    }
    return 0;
}
