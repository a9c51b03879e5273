// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/EvidenceManifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <functional>
#include <map>

namespace vexa {

namespace {

// The manifest's first line must be exactly this title; parseManifest rejects any text whose first
// line differs, including one that ends in a carriage return.
constexpr char kTitle[] = "Vexa PC Player evidence package";
constexpr char kFilesHeading[] = "Files (SHA-256, bytes, name):";
constexpr char kSourcesHeading[] = "Sources (SHA-256, bytes, name):";
constexpr char kBlurredHeading[] = "Blurred:";
// Hashing reads 1 << 20 = 1,048,576 bytes at a time, so memory use stays fixed however large a
// file is.
constexpr qint64 kChunk = 1 << 20;

// manifestText writes these labelled fields in this order; parseManifest finds the first label a
// line starts with and stores the rest of the line in the paired member.
const std::pair<const char *, QString EvidenceManifest::*> kFields[] = {
    {"Program: ", &EvidenceManifest::program},
    {"Recording: ", &EvidenceManifest::recording},
    {"Range: ", &EvidenceManifest::range},
    {"Recorder clock: ", &EvidenceManifest::recorderClock},
    {"PC clock of the export: ", &EvidenceManifest::pcClock},
};

// One line of text from outside: no line breaks or other control characters.
QString oneLine(QString text)
{
    // Line breaks, carriage returns and tabs are control characters too, so a field can never
    // spill into extra lines that parseManifest would read as headings or entries.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

// Each entry becomes "hash size name", for example 64 hex digits, a space, 1024, a space and the
// name; the name goes last so it may itself hold spaces.
void writeEntries(QByteArray &out, const char *heading, const std::vector<ManifestEntry> &entries)
{
    out += heading;
    out += '\n';
    for (const ManifestEntry &e : entries)
        out += e.sha256 + ' ' + QByteArray::number(e.size) + ' ' + oneLine(e.name).toUtf8() + '\n';
}

// Splits only at the first two spaces; section(2) keeps the rest, spaces included, as the name.
// Accepts only 64 lowercase hex digits, a size of zero or more and a plain file name. The entry's
// fields are filled even when it returns false.
bool readEntry(const QString &line, ManifestEntry *entry)
{
    const QString hash = line.section(u' ', 0, 0);
    const QString size = line.section(u' ', 1, 1);
    entry->name = line.section(u' ', 2);
    bool ok = false;
    entry->size = size.toLongLong(&ok);
    entry->sha256 = hash.toLatin1();
    return ok && entry->size >= 0 && hash.size() == 64 &&
           std::all_of(hash.begin(), hash.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); }) &&
           isPlainFileName(entry->name);
}

// Pulls chunks until read returns 0. Size and hash are set only on success; a negative read fails
// with `error` left as it was, so each caller can fill in its own reason.
bool hashStream(const std::function<qint64(char *, qint64)> &read, ManifestEntry *entry, QString *error,
                const std::atomic_bool *cancel)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Checked before each read, so a cancel takes effect at most one chunk later.
        if (cancel && cancel->load()) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        const qint64 got = read(buffer.data(), kChunk);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        total += got;
    }
    entry->size = total;
    // Lowercase hex, the same form readEntry demands, so a hash written to a manifest can be
    // compared byte for byte.
    entry->sha256 = hash.result().toHex();
    return true;
}

// The files a package holds, wherever they are: a folder or a zip of one.
class PackageFiles
{
public:
    // Names are relative to the package's root, so verifyEvidence treats a folder and a zip alike.
    virtual ~PackageFiles() = default;
    virtual bool has(const QString &name) const = 0;
    virtual bool read(const QString &name, QByteArray *bytes, QString *error) const = 0;
    virtual bool hash(const QString &name, ManifestEntry *entry, QString *error) const = 0;
};

class FolderFiles final : public PackageFiles
{
public:
    explicit FolderFiles(const QString &folder) : m_dir(folder) {}
    // Only a regular file counts; a folder with the entry's name is reported as missing.
    bool has(const QString &name) const override { return QFileInfo(m_dir.filePath(name)).isFile(); }
    bool read(const QString &name, QByteArray *bytes, QString *error) const override
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        *bytes = file.readAll();
        return true;
    }
    bool hash(const QString &name, ManifestEntry *entry, QString *error) const override
    {
        return hashFile(m_dir.filePath(name), entry, error);
    }

private:
    QDir m_dir;
};

class ZipFiles final : public PackageFiles
{
public:
    // The archive is opened read-only, and zip_discard closes it without writing anything back.
    ~ZipFiles() override
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    // Must succeed before has, read or hash are used, since they all go through m_zip.
    bool open(const QString &path, QString *error)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            return false;
        }
        // The manifest at the top or in the one folder the zip holds.
        const zip_int64_t count = zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
            const QLatin1String manifest(kManifestName);
            // The manifest at the top, or inside exactly one folder: "case/" followed by the
            // manifest name gives the prefix "case/". The first match in the zip wins.
            if (name == manifest || (name.endsWith(u'/' + manifest) && name.count(u'/') == 1)) {
                m_prefix = name.left(name.size() - manifest.size());
                return true;
            }
        }
        *error = QStringLiteral("the zip holds no %1").arg(QLatin1String(kManifestName));
        return false;
    }
    // zip_name_locate gives -1 for a name the zip lacks.
    bool has(const QString &name) const override { return index(name) >= 0; }
    bool read(const QString &name, QByteArray *bytes, QString *error) const override
    {
        bytes->clear();
        // The buffer is cleared first, so bytes from an earlier call never mix with this entry's.
        return stream(name, error, [&](const char *data, qint64 size) { bytes->append(data, size); });
    }
    // The same digest as hashStream, but with chunks pushed by stream instead of pulled.
    bool hash(const QString &name, ManifestEntry *entry, QString *error) const override
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 total = 0;
        if (!stream(name, error, [&](const char *data, qint64 size) {
                hash.addData(QByteArrayView(data, size));
                total += size;
            }))
            return false;
        entry->size = total;
        entry->sha256 = hash.result().toHex();
        return true;
    }

private:
    zip_int64_t index(const QString &name) const
    {
        // Every name is looked up under the prefix open found, so entries sit beside the manifest.
        return zip_name_locate(m_zip, (m_prefix + name).toUtf8().constData(), ZIP_FL_ENC_GUESS);
    }
    bool stream(const QString &name, QString *error, const std::function<void(const char *, qint64)> &take) const
    {
        // A missing name and a failed open both end here, with the archive's last error as the
        // reason.
        const zip_int64_t i = index(name);
        zip_file_t *file = i >= 0 ? zip_fopen_index(m_zip, zip_uint64_t(i), 0) : nullptr;
        if (!file) {
            *error = QString::fromUtf8(zip_strerror(m_zip));
            return false;
        }
        QByteArray buffer(kChunk, Qt::Uninitialized);
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer.data(), kChunk)) > 0)
            take(buffer.constData(), got);
        // The reason is taken before zip_fclose, which ends the file's handle.
        if (got < 0)
            *error = QString::fromUtf8(zip_file_strerror(file));
        zip_fclose(file);
        // True only when reading ended cleanly at 0; an error mid-way fails even though part of
        // the data was passed on.
        return got == 0;
    }

    zip_t *m_zip = nullptr;
    QString m_prefix;
};

// Changes `c` only on a problem, so the caller must start it as Intact with no detail. Missing is
// tested first, then unreadable, then differing.
void check(EvidenceCheck &c, const ManifestEntry &expected, bool found, const std::function<bool(ManifestEntry *, QString *)> &hash)
{
    ManifestEntry actual;
    QString error;
    if (!found) {
        c.state = EvidenceCheck::State::Missing;
        c.detail = QStringLiteral("missing");
    } else if (!hash(&actual, &error)) {
        c.state = EvidenceCheck::State::Unreadable;
        c.detail = QStringLiteral("cannot be read: %1").arg(error);
    } else if (actual.size != expected.size || actual.sha256 != expected.sha256) {
        c.state = EvidenceCheck::State::Differs;
        // A size difference is reported in preference to a hash difference; the hashes are named
        // only when the sizes match.
        c.detail = actual.size != expected.size
                       ? QStringLiteral("differs: %1 bytes, the manifest says %2").arg(actual.size).arg(expected.size)
                       : QStringLiteral("differs: SHA-256 %1, the manifest says %2")
                             .arg(QString::fromLatin1(actual.sha256), QString::fromLatin1(expected.sha256));
    }
}

} // namespace

// Rejects separators and the dot names, so a name from a manifest is a single file directly in the
// package's folder, not a path.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QByteArray manifestText(const EvidenceManifest &m)
{
    // Title, blank line, the five fields, the blurred list, then files and sources, each section
    // ended by a blank line, which is what parseManifest uses to close a section.
    QByteArray out = QByteArray(kTitle) + "\n\n";
    for (const auto &[label, field] : kFields)
        out += label + oneLine(m.*field).toUtf8() + '\n';
    // With nothing blurred the heading reads "Blurred: none"; parseManifest accepts both forms
    // because it only tests the prefix.
    out += QByteArray(kBlurredHeading) + (m.blurred.isEmpty() ? " none\n" : "\n");
    for (const QString &line : m.blurred)
        out += "  " + oneLine(line).toUtf8() + '\n';
    out += '\n';
    writeEntries(out, kFilesHeading, m.files);
    out += '\n';
    writeEntries(out, kSourcesHeading, m.sources);
    return out;
}

bool parseManifest(const QByteArray &text, EvidenceManifest *m, QString *error)
{
    *m = {};
    // A trailing newline leaves a final empty string, which only resets the section state.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    if (lines.isEmpty() || lines.front() != QLatin1String(kTitle)) {
        *error = QStringLiteral("not an evidence manifest");
        return false;
    }
    std::vector<ManifestEntry> *entries = nullptr;
    bool inBlurred = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty()) {
            entries = nullptr;
            inBlurred = false;
            continue;
        }
        // Inside a files or sources section each non-blank line must be a valid entry; one bad
        // line fails the whole parse, quoting its 1-based number and at most 120 characters.
        if (entries) {
            ManifestEntry entry;
            if (!readEntry(line, &entry)) {
                *error = QStringLiteral("line %1 is not \"SHA-256 bytes name\": %2").arg(i + 1).arg(line.left(120));
                return false;
            }
            entries->push_back(entry);
            continue;
        }
        // Blurred lines are indented two spaces; an unindented line after the heading is tried as
        // a heading or field instead, with inBlurred still set.
        if (inBlurred && line.startsWith(u"  ")) {
            m->blurred << oneLine(line.mid(2));
            continue;
        }
        if (line == QLatin1String(kFilesHeading)) {
            entries = &m->files;
        } else if (line == QLatin1String(kSourcesHeading)) {
            entries = &m->sources;
        } else if (line.startsWith(QLatin1String(kBlurredHeading))) {
            inBlurred = true;
        } else {
            // Unknown lines are ignored, and a label that appears twice keeps its last value.
            const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                            [&](const auto &f) { return line.startsWith(QLatin1String(f.first)); });
            if (field != std::end(kFields))
                m->*(field->second) = oneLine(line.mid(int(qstrlen(field->first))));
        }
    }
    // Sources may be empty, but a manifest must name at least one file.
    if (m->files.empty()) {
        *error = QStringLiteral("the manifest names no file");
        return false;
    }
    return true;
}

bool hashFile(const QString &path, ManifestEntry *entry, QString *error, const std::atomic_bool *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // The entry takes the file's bare name, set before hashing so it is there even on failure.
    entry->name = QFileInfo(path).fileName();
    const bool ok = hashStream([&](char *data, qint64 size) { return file.read(data, size); }, entry, error, cancel);
    if (!ok && error->isEmpty())
        *error = file.errorString();
    return ok;
}

// Reads the source in order from offset 0; the entry's name is left to the caller.
bool hashBytes(rec::ByteSource &bytes, ManifestEntry *entry, QString *error, const std::atomic_bool *cancel)
{
    qint64 at = 0;
    const bool ok = hashStream(
        [&](char *data, qint64 size) {
            const int64_t got = bytes.readAt(at, data, size);
            // A negative result does not move the offset, so the message names the byte where
            // reading failed.
            at += std::max<int64_t>(0, got);
            return qint64(got);
        },
        entry, error, cancel);
    if (!ok && error->isEmpty())
        *error = QStringLiteral("read error at byte %1").arg(at);
    return ok;
}

bool EvidenceVerdict::intact() const
{
    // With no error the manifest was parsed and named at least one file, so checks is never empty
    // when this returns true.
    return error.isEmpty() && std::all_of(checks.begin(), checks.end(), [](const EvidenceCheck &c) {
               return c.state == EvidenceCheck::State::Intact;
           });
}

EvidenceSources filesUnder(const QString &folder)
{
    EvidenceSources found;
    // Walks subfolders and hidden files too, keying each file by its bare name, not its path.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The path is captured by value and the file is opened only when verification calls the
        // opener.
        found.emplace(it.fileName(), [path = it.filePath()](QString *error) {
            std::string why;
            std::shared_ptr<rec::ByteSource> bytes = rec::FileByteSource::open(QFile::encodeName(path).toStdString(), &why);
            if (!bytes)
                *error = QString::fromStdString(why);
            return bytes;
        });
    }
    return found;
}

EvidenceVerdict verifyEvidence(const QString &package, const QString &sourcesDir)
{
    // No folder means sources are not checked at all, unlike an empty folder, where every source
    // would be Missing.
    if (sourcesDir.isEmpty())
        return verifyEvidence(package, nullptr);
    const EvidenceSources sources = filesUnder(sourcesDir);
    return verifyEvidence(package, &sources);
}

EvidenceVerdict verifyEvidence(const QString &package, const EvidenceSources *sources)
{
    EvidenceVerdict verdict;
    std::unique_ptr<PackageFiles> files;
    // A folder is read directly, any other file is read as a zip, and a path that is neither ends
    // the check with no entries.
    if (QFileInfo(package).isDir()) {
        files = std::make_unique<FolderFiles>(package);
    } else if (QFileInfo(package).isFile()) {
        auto zip = std::make_unique<ZipFiles>();
        if (!zip->open(package, &verdict.error))
            return verdict;
        files = std::move(zip);
    } else {
        verdict.error = QStringLiteral("no such package");
        return verdict;
    }
    QByteArray text;
    EvidenceManifest manifest;
    if (!files->read(QLatin1String(kManifestName), &text, &verdict.error) ||
        !parseManifest(text, &manifest, &verdict.error)) {
        // The manifest's name is put before the reason, whether reading or parsing failed.
        verdict.error = QLatin1String(kManifestName) + u": "_qs + verdict.error;
        return verdict;
    }
    for (const ManifestEntry &entry : manifest.files) {
        // Each check starts Intact and is marked as a package file, not a source.
        EvidenceCheck c{entry.name, false, EvidenceCheck::State::Intact, {}};
        check(c, entry, files->has(entry.name),
              [&](ManifestEntry *actual, QString *error) { return files->hash(entry.name, actual, error); });
        verdict.checks.push_back(c);
    }
    // Without sources the manifest's sources are not reported at all.
    if (!sources)
        return verdict;
    for (const ManifestEntry &entry : manifest.sources) {
        // Each file with the entry's name is tried until one is intact; otherwise the last one
        // tried decides, so a differing first and unreadable second gives Unreadable.
        EvidenceCheck best{entry.name, true, EvidenceCheck::State::Missing, QStringLiteral("missing")};
        const auto [first, last] = sources->equal_range(entry.name);
        for (auto f = first; f != last && best.state != EvidenceCheck::State::Intact; ++f) {
            EvidenceCheck c{entry.name, true, EvidenceCheck::State::Intact, {}};
            // Found is true because a file with this name exists; failing to open it becomes
            // Unreadable.
            check(c, entry, true, [&](ManifestEntry *actual, QString *error) {
                const std::shared_ptr<rec::ByteSource> bytes = f->second(error);
                return bytes && hashBytes(*bytes, actual, error);
            });
            best = c;
        }
        verdict.checks.push_back(best);
    }
    return verdict;
}

} // namespace vexa
