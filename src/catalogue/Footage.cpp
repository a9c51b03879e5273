// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Footage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace vexa {
namespace {

// Maps camera words and letters to roles, names roles, reads a car maker's event.json into a
// FootageEvent, sorts kind words into three classes, and builds a camera file's absolute path and
// a recording's list of labels. Words are matched against a fixed table after lower-casing. The
// event reader bounds the JSON size and every text field, and keeps coordinates only as a valid
// pair.
struct RoleWord
{
    const char16_t *word;
    CameraRole role;
};

// Letters and words of the families and of hand-named files, lower case.
constexpr RoleWord kRoleWords[] = {
    {u"f", CameraRole::Front},
    {u"front", CameraRole::Front},
    {u"r", CameraRole::Rear},
    {u"rear", CameraRole::Rear},
    {u"b", CameraRole::Rear},
    {u"back", CameraRole::Rear},
    {u"i", CameraRole::Interior},
    {u"in", CameraRole::Interior},
    {u"inside", CameraRole::Interior},
    {u"interior", CameraRole::Interior},
    {u"cabin", CameraRole::Interior},
    {u"left", CameraRole::Left},
    {u"left_repeater", CameraRole::Left},
    {u"right", CameraRole::Right},
    {u"right_repeater", CameraRole::Right},
    {u"left_pillar", CameraRole::LeftPillar},
    {u"right_pillar", CameraRole::RightPillar},
};

// This is the longest text kept, in UTF-16 units, counted before trimming.
constexpr int kMaxEventText = 256;
// Event files larger than this are refused before parsing.
constexpr qsizetype kMaxEventJson = 64 * 1024;

// Text from the file, as plain characters: no control bytes, bounded.
QString plainText(const QJsonValue &value)
{
    // Strings are taken as written and numbers are printed with up to 12 significant digits; any
    // other value gives empty text. Control and format characters become spaces after truncation,
    // so the result never exceeds kMaxEventText.
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 12);
    text.truncate(kMaxEventText);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    return text.trimmed();
}

std::optional<double> coordinate(const QJsonValue &value, double limit)
{
    // Both a number and a numeric string are accepted. Any other value, a non-finite value or one
    // beyond plus or minus limit gives nothing.
    bool ok = value.isDouble();
    double v = value.toDouble();
    if (value.isString())
        v = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

} // namespace

QString cameraRoleName(CameraRole role)
{
    switch (role) {
    case CameraRole::Front: return u"front"_qs;
    case CameraRole::Rear: return u"rear"_qs;
    case CameraRole::Interior: return u"interior"_qs;
    case CameraRole::Left: return u"left"_qs;
    case CameraRole::Right: return u"right"_qs;
    case CameraRole::LeftPillar: return u"left_pillar"_qs;
    case CameraRole::RightPillar: return u"right_pillar"_qs;
    case CameraRole::Other: break;
    }
    // Other, and any value not handled above, is named other.
    return u"other"_qs;
}

std::optional<CameraRole> cameraRoleOfWord(const QString &word)
{
    const QString lower = word.toLower();
    for (const RoleWord &w : kRoleWords) {
        // This is an exact match against the lower-cased word: F and Front both give Front, but
        // frontcam gives nothing.
        if (lower == QStringView(w.word))
            return w.role;
    }
    return std::nullopt;
}

std::optional<FootageEvent> parseFootageEvent(const QByteArray &json)
{
    if (json.size() > kMaxEventJson)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    FootageEvent event;
    event.timestamp = plainText(o.value(u"timestamp"));
    event.city = plainText(o.value(u"city"));
    event.reason = plainText(o.value(u"reason"));
    event.latitude = coordinate(o.value(u"est_lat"), 90);
    event.longitude = coordinate(o.value(u"est_lon"), 180);
    if (!event.latitude || !event.longitude)
        event.latitude = event.longitude = std::nullopt;
    return event;
}

KindClass kindClassOfKindName(const QString &kindName)
{
    static const QStringList events = {u"event"_qs,    u"locked"_qs,    u"saved"_qs,        u"sentry"_qs, u"manual"_qs,
                                       u"impact"_qs,   u"overspeed"_qs, u"acceleration"_qs, u"turn"_qs,   u"braking"_qs};
    static const QStringList motion = {u"parking"_qs, u"timelapse"_qs};
    // Matching is exact and case-sensitive; any other word, including an empty one, is KindNormal.
    if (events.contains(kindName))
        return KindEvent;
    if (motion.contains(kindName))
        return KindMotion;
    return KindNormal;
}

QString footageFilePath(const QString &sourcePath, const CameraFile &camera)
{
    // This is plain concatenation, so sourcePath must end with '/', as FolderScan::root does.
    return sourcePath + camera.path;
}

QString cameraLabels(const Footage &footage)
{
    QStringList labels;
    for (const CameraFile &c : footage.cameras)
        labels << c.label;
    return labels.join(u',');
}

} // namespace vexa
