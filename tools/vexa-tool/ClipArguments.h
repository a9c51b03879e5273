// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SourceRecording.h"
#include "export/ClipExport.h"

#include <QCommandLineParser>
#include <QTextStream>

// The range and picture options that clip and evidence share, and the boxes of --blur followed
// over the range before the clip is cut.
class ClipArguments
{
public:
    ClipArguments();
    void addTo(QCommandLineParser &parser) const;
    // Fills the request's range, options and unit, and the recorder's clock (minutes ahead of
    // UTC); false on a value out of its set.
    bool read(const QCommandLineParser &parser, vexa::ClipRequest &request, int *clockMinutes, QTextStream &err) const;
    // Reads --blur (if given) as the boxes of the opened recording and follows them over the
    // range where they are not followed yet. False after telling err why, under `command`.
    bool readBlur(const QCommandLineParser &parser, const QString &command, const SourceRecording &opened,
                  vexa::ClipRequest &request, QTextStream &err) const;

    // The options as the usage lines name them.
    static const char *usage();

    QCommandLineOption from, to, layout, overlay, speed, quality, mph, clockOffset, blur;
};
