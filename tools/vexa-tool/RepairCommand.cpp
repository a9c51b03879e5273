// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "container/CutRecording.h"
#include "container/Mp4Repair.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTextStream>

using namespace vexa;

int runRepairCommand(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    QCommandLineParser parser;
    // --reference takes a value, the path of the healthy recording.
    const QCommandLineOption referenceOption(u"reference"_qs, u"the healthy recording to repair from"_qs, u"GOOD"_qs);
    parser.addOption(referenceOption);
    parser.addPositionalArgument(u"CUT"_qs, u"the cut-off recording"_qs);
    parser.addPositionalArgument(u"OUTPUT"_qs, u"the repaired copy"_qs);
    // QCommandLineParser treats the first list entry as the program name, so one is put in front
    // of args. Exactly CUT and OUTPUT must remain as positional arguments.
    if (!parser.parse(QStringList{u"vexa-tool repair"_qs} + args) || parser.positionalArguments().size() != 2) {
        err << "usage: vexa-tool repair CUT [--reference GOOD] OUTPUT\n";
        return 2;
    }
    const QString cut = parser.positionalArguments().at(0);
    const QString output = parser.positionalArguments().at(1);
    QString reference = parser.value(referenceOption);
    // The input is checked before any reference is searched for, so a whole or empty recording is
    // refused at once.
    if (!isCutRecording(cut)) {
        err << "vexa-tool repair: " << cut << " is not a cut-off recording (it has an index, or no media data)\n";
        return 1;
    }
    // Without --reference, findRepairReference picks one. An empty result means none was found,
    // and why says what was missing.
    if (reference.isEmpty()) {
        QString why;
        reference = findRepairReference(cut, &why);
        if (reference.isEmpty()) {
            err << "vexa-tool repair: " << cut << " cannot be repaired: " << why << "\n";
            return 1;
        }
    }
    // The reference goes to stderr, so stdout carries only the single result line.
    err << "reference: " << reference << "\n";
    QElapsedTimer timer;
    timer.start();
    const RepairOutcome outcome = repairRecording(cut, reference, output);
    if (!outcome.ok) {
        err << "vexa-tool repair: " << outcome.error << "\n";
        return 1;
    }
    // Reordering and lost sound are reported as warnings. The repair still counts as a success and
    // exits with 0.
    if (outcome.reordered)
        err << "pictures: the reference reorders them (B pictures) and their order could not be read; the "
               "copy's times follow decode order\n";
    if (outcome.soundLost)
        err << "sound: stops where it could no longer be told apart from the pictures\n";
    // The result is one space-separated line of key=value pairs. The byte counts are cast to long
    // long to match %lld.
    out << QString::asprintf("pictures=%d key_pictures=%d sound_frames=%d seconds=%.3f kept_bytes=%lld "
                             "dropped_bytes=%lld elapsed_s=%.3f\n",
                             outcome.pictures, outcome.keyPictures, outcome.soundFrames, outcome.seconds,
                             static_cast<long long>(outcome.keptBytes), static_cast<long long>(outcome.droppedBytes),
                             timer.nsecsElapsed() / 1e9);
    return 0;
}
