// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IniFile.h"

#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace vexa {
namespace {

// A trimmed line counts as a header when it starts with '[' and holds a ']' somewhere; the name is
// the trimmed text up to the first ']', so "  [ System ] ;x" gives "System" and any text after ']'
// is ignored.
bool isSectionLine(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'[') || !t.contains(u']'))
        return false;
    *name = t.mid(1, t.indexOf(u']') - 1).trimmed();
    return true;
}

// Splits at the first '=', so a value may itself contain '='; the value pointer may be null when
// only the key is wanted.
bool keyOf(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    // Rejects "=5" (empty key) and lines whose trimmed key starts with ';', which is how comment
    // lines are skipped.
    return !key->isEmpty() && !key->startsWith(u';');
}

// One handler shared by every IniFile instance, held in a function-local static; it stays empty
// until setWriteFailureHandler replaces it.
IniFile::WriteFailureHandler &writeFailureHandler()
{
    static IniFile::WriteFailureHandler handler;
    return handler;
}

} // namespace

void IniFile::setWriteFailureHandler(WriteFailureHandler handler)
{
    writeFailureHandler() = std::move(handler);
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

// A missing or unreadable file gives an empty list, so reads then find nothing and writes start a
// new file.
QStringList IniFile::readLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    // Turns CRLF into LF before splitting; only the single empty piece left by a final newline is
    // dropped.
    all.replace(u"\r\n"_qs, u"\n"_qs);
    QStringList lines = all.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Rereads the whole file on each call. Keys before any header never match, and a present but empty
// value returns "" rather than nullopt.
std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    QString current;
    bool inSection = false;
    for (const QString &line : readLines()) {
        QString name;
        if (isSectionLine(line, &name)) {
            // A header decides for each later line whether it belongs to the section, so a section
            // repeated further down is searched again.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyOf(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

// Only the first section with the name is edited; the file is read, changed in memory and written
// back whole.
bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines();
    const QString entry = key + u'=' + value;
    qsizetype sectionStart = -1; // index of the section header
    qsizetype sectionEnd = -1;   // index after its last non-empty line
    bool inSection = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        QString name;
        if (isSectionLine(lines[i], &name)) {
            // The next header ends the wanted section, so later copies of it are left alone.
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionStart = sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        QString k;
        // Replaces the whole line with the caller's spelling of the key, so a matching key written
        // in other case takes the caller's case.
        if (keyOf(lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            sectionEnd = i + 1;
        }
    }
    if (!done) {
        if (sectionStart < 0) {
            lines << u'[' + section + u']' << entry;
        } else {
            // Inserts after the section's last non-empty line: with
            // "[SYSTEM]","VOLUME=5","","[X]", sectionEnd is 2 and the blank line stays between the
            // sections.
            lines.insert(sectionEnd, entry);
        }
    }

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    QString why;
    bool written = out.open(QIODevice::WriteOnly);
    if (written) {
        // The whole file is written back with CRLF line ends and a final CRLF, whatever ends it
        // had when it was read.
        out.write(lines.join(u"\r\n"_qs).toUtf8());
        out.write("\r\n");
        written = commitWhole(out, &why);
    } else {
        why = out.errorString();
    }
    // Only reports the failure when a handler has been set; the result is returned to the caller
    // either way.
    if (!written && writeFailureHandler())
        writeFailureHandler()(m_path, why);
    return written;
}

bool IniFile::canWrite() const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    const QFileInfo file(m_path);
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return false;
    // A write replaces the file through a new one beside it: that must be possible too.
    QSaveFile probe(m_path);
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    // Drops the probe without replacing the existing file.
    probe.cancelWriting();
    return true;
}

// Counts only ASCII digits (isDigit alone would accept other scripts' digits) and takes no sign:
// "12abc" gives 12, "abc" and "-5" give 0.
int IniFile::parseNumber(const std::optional<QString> &text, int defaultValue)
{
    if (!text || text->isEmpty())
        return defaultValue;
    qint64 n = 0;
    qsizetype i = 0;
    for (; i < text->size() && text->at(i).isDigit() && text->at(i).unicode() < 128; ++i) {
        n = n * 10 + (text->at(i).unicode() - u'0');
        // Caps the number at INT_MAX while the scan goes on, so "99999999999" gives 2147483647 and
        // the qint64 never overflows.
        if (n > std::numeric_limits<int>::max())
            n = std::numeric_limits<int>::max();
    }
    return i == 0 ? 0 : static_cast<int>(n);
}

} // namespace vexa
