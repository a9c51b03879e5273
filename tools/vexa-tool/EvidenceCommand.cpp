// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "ClipArguments.h"
#include "SourceRecording.h"
#include "export/EvidencePackage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

using namespace vexa;

// Builds an evidence package for a clip. The order is: parse, open the recording named by FILE-ID,
// read the blur settings, then write. Prints the folder, and the zip if one was made, then one
// hash line per packaged file.
int runEvidenceCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    // Adds the clip options to the parser and later reads them into `request.clip`.
    const ClipArguments clip;
    clip.addTo(parser);
    QCommandLineOption zipOption(u"zip"_qs, u"also write OUTDIR.zip"_qs);
    QCommandLineOption langOption(u"lang"_qs, u"the summary page's language: ko or en"_qs, u"lang"_qs, u"ko"_qs);
    parser.addOptions({zipOption, langOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder or recordings folder"_qs);
    parser.addPositionalArgument(u"FILE-ID"_qs, u"file id or file name of the recording the range starts in"_qs);
    parser.addPositionalArgument(u"OUTDIR"_qs, u"the package's folder (made; must be empty)"_qs);

    EvidenceRequest request;
    SourceRecording opened;
    // When parsing fails, `lang` stays empty, so the language check below fails too; `errorText`
    // then says why.
    const QString lang = parser.parse(QStringList{u"vexa-tool evidence"_qs} + args) ? parser.value(langOption) : QString();
    // `clip.read` runs only when there are three positionals, and it fills `request.clip` and the
    // clock offset in `opened`. A language other than ko or en gives the usage text and exit code
    // 2.
    if (parser.positionalArguments().size() != 3 || !clip.read(parser, request.clip, &opened.clockMinutes, err) ||
        (lang != u"ko" && lang != u"en")) {
        err << "usage: vexa-tool evidence SOURCE FILE-ID " << ClipArguments::usage() << "\n"
            << "       [--zip] [--lang ko|en] OUTDIR\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    request.folder = parser.positionalArguments().at(2);
    request.zip = parser.isSet(zipOption);
    // 0 selects ko and 1 selects en; no other value gets past the check above.
    request.language = lang == u"ko" ? 0 : 1;
    request.program = u"Vexa PC Player "_qs + QString::fromLatin1(VEXA_VERSION);

    if (!opened.open(u"evidence"_qs, parser.positionalArguments().at(0), parser.positionalArguments().at(1), err))
        return 1;
    // Must follow `open`, which is what sets `opened.index`, and must precede `readBlur`, which
    // receives `request.clip`.
    request.clip.range.index = opened.index;
    if (!clip.readBlur(parser, u"evidence"_qs, opened, request.clip, err))
        return 1;
    const EvidenceResult result =
        writeEvidence(opened.catalogue, request, opened.access());
    if (!result.ok()) {
        err << "vexa-tool evidence: " << result.error << "\n";
        return 1;
    }
    // " and" plus the zip's path is added only when a zip was written.
    out << "written to " << request.folder << (result.zip.isEmpty() ? QString() : u" and "_qs + result.zip) << "\n";
    // Each line is the hash, two spaces and then the name, the layout sha256sum prints.
    for (const ManifestEntry &e : result.manifest.files)
        out << e.sha256 << "  " << e.name << "\n";
    return 0;
}

// Exits 0 when the package is intact and 2 on a usage error. Exits 1 when the sources cannot be
// loaded, when verification fails with an error, or when any check is not intact.
int runVerifyCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption sourcesOption(
        u"sources"_qs, u"what the package was made from: a card, a card image, a folder of either, or a footage folder"_qs,
        u"SOURCE"_qs);
    parser.addOption(sourcesOption);
    parser.addPositionalArgument(u"PACKAGE"_qs, u"the package's folder or its .zip"_qs);
    if (!parser.parse(QStringList{u"vexa-tool verify"_qs} + args) || parser.positionalArguments().size() != 1) {
        err << "usage: vexa-tool verify PACKAGE [--sources SOURCE]\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    const QString package = parser.positionalArguments().at(0);
    // The sources as the evidence command found them: the source loaded as the program loads it
    // (a card's recordings sit inside its image), and any file of that name under the folder.
    SourceRecording opened;
    // Stays empty without `--sources`, and then no sources are passed to `verifyEvidence` at all.
    EvidenceSources sources;
    if (parser.isSet(sourcesOption)) {
        const QString sourceArg = parser.value(sourcesOption);
        const QFileInfo info(sourceArg);
        // A file is taken as a card image: its folder becomes the source path and the file itself
        // the drive path, and opening the device must succeed.
        if (info.isFile()) {
            opened.source.sourcePath = normalisedSourcePath(info.absolutePath());
            opened.source.mode = SourceMode::Vexa;
            opened.source.physicalDrivePath = info.absoluteFilePath();
            if (!loadCatalogue(opened.source, opened.device, opened.catalogue).deviceOpen) {
                err << "vexa-tool verify: " << sourceArg << ": not a card image\n";
                return 1;
            }
        } else if (opened.loadSource(u"verify"_qs, sourceArg, err)) {
            sources = filesUnder(sourceArg);
        } else {
            return 1;
        }
        // Both branches add the catalogue's own recordings, reached through the source path or the
        // device.
        sources.merge(catalogueSources(opened.catalogue, {opened.source.sourcePath, opened.device.share()}));
    }
    const EvidenceVerdict verdict = verifyEvidence(package, parser.isSet(sourcesOption) ? &sources : nullptr);
    if (!verdict.error.isEmpty()) {
        err << "vexa-tool verify: " << package << ": " << verdict.error << "\n";
        return 1;
    }
    if (verdict.intact()) {
        out << "intact\n";
        return 0;
    }
    // Only the failing checks are listed; checks about the sources carry the "source " prefix.
    for (const EvidenceCheck &c : verdict.checks) {
        if (c.state != EvidenceCheck::State::Intact)
            out << (c.source ? "source " : "") << c.name << ": " << c.detail << "\n";
    }
    return 1;
}
