// SPDX-License-Identifier: GPL-3.0-or-later
// Any other MP4/MOV/TS files: the start from a time in the name, else from the file; one camera
// unless two names are the same apart from a camera letter or word (in the name or as the folder).
#include "catalogue/families/FootageFamilies.h"

#include <QRegularExpression>

namespace vexa::families {
namespace {

struct KindWord
{
    const char16_t *word;
    const char16_t *kind;
};

// First words of names (REC_, EVT_, PARK_, MAN_...) and of folders (cont_rec, evt_rec, Event...).
constexpr KindWord kKindWords[] = {
    {u"rec", u"normal"},        {u"cont", u"normal"},   {u"nor", u"normal"},     {u"normal", u"normal"},
    {u"evt", u"event"},         {u"event", u"event"},   {u"emr", u"event"},      {u"emergency", u"event"},
    {u"sos", u"event"},         {u"park", u"parking"},  {u"prk", u"parking"},    {u"parking", u"parking"},
    {u"man", u"manual"},        {u"manual", u"manual"}, {u"lock", u"locked"},    {u"locked", u"locked"},
    {u"ro", u"locked"},         {u"lapse", u"timelapse"}, {u"timelapse", u"timelapse"},
};

QString kindOfWord(const QString &text)
{
    static const QRegularExpression separators(u"[_\\-. ]"_qs);
    const QString first = text.section(separators, 0, 0).toLower();
    for (const KindWord &k : kKindWords) {
        if (first == QStringView(k.word))
            return QString::fromUtf16(k.kind);
    }
    return {};
}

// Camera words that end a name, after a separator or straight after digits ("..._120000F").
const QRegularExpression &cameraAtEnd()
{
    static const QRegularExpression re(
        u"^(.*?)(?:[_\\-. ]|(?<=\\d))(front|rear|back|inside|interior|cabin|left|right|f|r|b|i)$"_qs,
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

std::vector<FootageFile> recogniseOther(const FolderScan &scan, ProblemList &problems)
{
    std::vector<FootageFile> found;
    for (const ScannedFile &f : scan.files) {
        if (!isVideoName(f.name))
            continue;
        const std::optional<qint64> start = fileStart(scan, f, problems);
        if (!start)
            continue;
        QString stem = withoutSuffix(f.name);

        FootageFile file;
        file.path = f.path();
        file.startClockMs = *start;
        QString folder = f.folder;
        QString word;
        if (const QRegularExpressionMatch m = cameraAtEnd().match(stem); m.hasMatch()) {
            word = m.captured(2);
            stem = m.captured(1);
        } else {
            const QString last = folder.section(u'/', -1);
            if (std::optional<CameraRole> role = cameraRoleOfWord(last); role && last.size() > 1) {
                word = last;
                folder = folder.section(u'/', 0, -2);
            }
        }
        file.role = word.isEmpty() ? CameraRole::Front : cameraRoleOfWord(word).value_or(CameraRole::Front);
        file.label = word.size() > 1 ? word.toLower() : cameraRoleName(file.role);
        file.scope = (folder + u'/' + stem).toLower();

        file.kindName = kindOfWord(withoutSuffix(f.name));
        const QStringList folders = scan.folderWords(f);
        for (qsizetype i = folders.size() - 1; i >= 0 && file.kindName.isEmpty(); --i)
            file.kindName = kindOfWord(folders[i]);
        if (file.kindName.isEmpty())
            file.kindName = u"normal"_qs;
        found.push_back(std::move(file));
    }
    return found;
}

} // namespace vexa::families
