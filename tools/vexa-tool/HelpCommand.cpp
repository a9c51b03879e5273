// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include <QTextStream>

// vexa-tool(1) as man prints it, made from the page's source at build time.
const char *vexaToolManualText();

QString manualSection(const QString &manual, const QString &command)
{
    // man sets a page's subsections three spaces in and their text seven.
    constexpr int kSubsectionIndent = 3, kTextIndent = 7;
    const QString heading = QString(kSubsectionIndent, u' ') + command;
    const QStringList lines = manual.split(u'\n');
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return {};
    QStringList section;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (!line.isEmpty() && !line.startsWith(QString(kTextIndent, u' ')))
            break; // the next command, or the next section
        section << line.mid(kTextIndent);
    }
    while (!section.isEmpty() && section.constLast().isEmpty())
        section.removeLast();
    return section.join(u'\n') + u'\n';
}

int runHelpCommand(const QStringList &args, int (*listCommands)(QTextStream &))
{
    QTextStream out(stdout);
    if (args.isEmpty())
        return listCommands(out);
    const QString text = args.size() == 1 ? manualSection(QString::fromUtf8(vexaToolManualText()), args[0])
                                          : QString();
    if (text.isEmpty()) {
        QTextStream(stderr) << "usage: vexa-tool help [COMMAND]\n";
        return 2;
    }
    out << text;
    return 0;
}
