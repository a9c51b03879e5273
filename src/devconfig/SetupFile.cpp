// SPDX-License-Identifier: GPL-3.0-or-later
#include "devconfig/SetupFile.h"

#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexa {
namespace {

// How an item's value text is read. The two boolean kinds differ on unexpected text:
// OffOnlyForFalse gives 1 for anything but "FALSE", and OnOnlyForTrue gives 0 for anything but
// "TRUE".
enum class Kind { Text, Unsigned, Signed, Keyword, OffOnlyForFalse, OnOnlyForTrue };

using Range = int (*)(int);

// One row of the item table: the attribute text that names the item in the file, how its value is
// read, and which record field takes the result.
struct Item
{
    const char *id;
    Kind kind;
    // Used by every kind except Text, which uses `text` instead.
    int SetupRecord::*number;
    QByteArray SetupRecord::*text;
    const char *const *keywords; // value = index; ends with nullptr
    int unrecognised;            // keyword value of any other text
    // Applied after conversion to clamp or replace the value; null keeps the value as read.
    Range range;
};

// Each list's index is the stored value, so "HIGH" in kQualities stores 2. Matching is exact and
// case-sensitive.
constexpr const char *kGSensorModes[] = {"NORMAL", "EXPERT", nullptr};
constexpr const char *kQualities[] = {"LOW", "MIDDLE", "HIGH", nullptr};
constexpr const char *kEventModes[] = {"A", "B", "C", nullptr};
constexpr const char *kPmRecModes[] = {"EVT", "INF_EVT", nullptr};
constexpr const char *kVoltages[] = {"12V", "24V", nullptr};
constexpr const char *kVideoOuts[] = {"LCD", "TV", nullptr};

// Reinterprets an int as its 32-bit pattern, so range checks see a negative value as huge. For
// example, "-1" read into GSensorSensi gives u(-1) = 4294967295, which is >= 10, so the item
// becomes 5.
std::uint32_t u(int v)
{
    return std::uint32_t(v);
}

// Items built without a range keep the converted value unchanged.
constexpr Range kNoRange = nullptr;

// The three builders fill the members an item's kind does not use with null or 0.
Item text(const char *id, QByteArray SetupRecord::*field)
{
    return {id, Kind::Text, nullptr, field, nullptr, 0, kNoRange};
}
Item number(const char *id, Kind kind, int SetupRecord::*field, Range range = kNoRange)
{
    return {id, kind, field, nullptr, nullptr, 0, range};
}
Item keyword(const char *id, int SetupRecord::*field, const char *const *words, int unrecognised)
{
    return {id, Kind::Keyword, field, nullptr, words, unrecognised, kNoRange};
}

// The table is built on the first call and never changes afterwards. findItem keeps pointers into
// it, and setupItemValues walks it in this order.
const std::vector<Item> &items()
{
    using R = SetupRecord;
    constexpr Kind U = Kind::Unsigned, S = Kind::Signed, F = Kind::OffOnlyForFalse, T = Kind::OnOnlyForTrue;
    // Examples of the ranges: AutoPmEnterTime 0 becomes 10 and 25 becomes 20. LcdOffTime rounds up
    // to 30, 60, 180 or 300 (45 gives 60, 200 gives 300) and keeps 0. VideoType, PmStopCond and
    // the day counters keep any value.
    static const std::vector<Item> table = {
        text("Name", &R::Name),
        text("FWVersion", &R::FWVersion),
        keyword("GSensorMode", &R::GSensorMode, kGSensorModes, 0),
        number("GSensorSensi", U, &R::GSensorSensi, [](int v) { return u(v) >= 10 ? 5 : v; }),
        number("AccXG", U, &R::AccXG, [](int v) { return u(v) > 255 ? 0 : v; }),
        number("AccYG", U, &R::AccYG, [](int v) { return u(v) > 255 ? 0 : v; }),
        number("AccZG", U, &R::AccZG, [](int v) { return u(v) > 255 ? 0 : v; }),
        number("GMT", S, &R::GMT, [](int v) { return v < -12 ? -12 : v > 13 ? 13 : v; }),
        number("AudioRecEnable", F, &R::AudioRecEnable),
        number("SpeakerVol", U, &R::SpeakerVol, [](int v) { return u(v) > 5 ? 5 : v; }),
        number("MicVol", U, &R::MicVol, [](int v) { return u(v) > 10 ? 10 : v; }),
        keyword("VideoQuality", &R::VideoQuality, kQualities, 1),
        number("VideoType", U, &R::VideoType),
        keyword("EventMode", &R::EventMode, kEventModes, 0),
        number("FileSystemAlarmEnable", F, &R::FileSystemAlarmEnable),
        number("AutoPmEnable", F, &R::AutoPmEnable),
        number("AutoPmEnterTime", U, &R::AutoPmEnterTime, [](int v) { return v == 0 ? 10 : u(v) > 20 ? 20 : v; }),
        keyword("PmRecMode", &R::PmRecMode, kPmRecModes, 0),
        number("PmImpactSensi", U, &R::PmImpactSensi, [](int v) { return v == 0 ? 1 : u(v) > 3 ? 3 : v; }),
        number("PmMotionEnable", F, &R::PmMotionEnable),
        number("PmMotionSensi", U, &R::PmMotionSensi, [](int v) { return v == 0 ? 1 : u(v) > 3 ? 3 : v; }),
        number("PmMotionSensi2", U, &R::PmMotionSensi2, [](int v) { return v == 0 ? 1 : u(v) > 3 ? 3 : v; }),
        number("PmMotionAlarmEnable", F, &R::PmMotionAlarmEnable),
        number("PmStopCond", U, &R::PmStopCond),
        number("PmHoldingTime", U, &R::PmHoldingTime),
        keyword("CarBatVoltage", &R::CarBatVoltage, kVoltages, 0),
        number("CarBatVoltCalib", S, &R::CarBatVoltCalib, [](int v) { return v < -50 ? -50 : v > 50 ? 50 : v; }),
        number("CarBatSafeEnable", F, &R::CarBatSafeEnable),
        number("CarBatSafeVoltage", S, &R::CarBatSafeVoltage),
        number("CarBatPmEnable", T, &R::CarBatPmEnable),
        number("CarBatPmVoltage", S, &R::CarBatPmVoltage),
        number("CarBatStartVoltage", S, &R::CarBatStartVoltage),
        number("TempSafeEnable", F, &R::TempSafeEnable),
        number("TempSafeValue", U, &R::TempSafeValue,
               [](int v) { return u(v) < 70 ? 70 : u(v) > 100 ? 100 : v; }),
        number("TempStableValue", U, &R::TempStableValue,
               [](int v) { return u(v) < 20 ? 20 : u(v) > 60 ? 60 : v; }),
        number("SecurityLEDEnable", F, &R::SecurityLEDEnable),
        number("SecurityLEDPeriod", U, &R::SecurityLEDPeriod,
               [](int v) { return u(v) < 500 ? 500 : u(v) > 2000 ? 2000 : v; }),
        number("SecurityLEDMDWarning", F, &R::SecurityLEDMDWarning),
        number("SecurityLEDOperating", U, &R::SecurityLEDOperating, [](int v) { return u(v) > 2 ? 2 : v; }),
        number("LcdOffTime", U, &R::LcdOffTime,
               [](int v) { return v == 0 ? 0 : u(v) <= 30 ? 30 : u(v) <= 60 ? 60 : u(v) <= 180 ? 180 : 300; }),
        number("SummerTime", T, &R::SummerTime),
        keyword("VideoOut", &R::VideoOut, kVideoOuts, 0),
        number("FormatDays", U, &R::FormatDays),
        number("LastPowerOnDays", U, &R::LastPowerOnDays),
        number("RealUsedDays", U, &R::RealUsedDays),
        number("FormatAlarmPeriod", U, &R::FormatAlarmPeriod),
        number("FactoryReset", T, &R::FactoryReset),
        number("TestMode", T, &R::TestMode),
    };
    return table;
}

// Space plus the control characters tab through carriage return ('\t' to '\r'), as isspace gives
// them in the C locale.
bool isBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The recorder's own tools read numbers with the 32-bit C library: base 0 (0x hex, 0
// octal), a minus sign wrapping around, and every overflow giving all ones.
int unsignedValue(const char *s)
{
    while (isBlank(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    // The sign is taken before the base prefix, so "-0x10" reads hex 16 and is then negated.
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (;; ++s) {
        // Letters map to 10 through 35, so the base test below ends the number at any character
        // that is not a digit of the base, such as '8' in octal or 'g' in hex.
        unsigned digit;
        const char c = *s;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
        // Once past 32 bits the value is pinned at all ones, and the remaining digits are still
        // consumed.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu; // keeps the loop from growing; the rest only ends the number
        }
    }
    // On overflow the result is all ones even after a minus sign. Otherwise a minus wraps, so "-1"
    // gives 0xFFFFFFFF and "-2" gives 0xFFFFFFFE.
    std::uint32_t result = overflow ? 0xFFFFFFFFu : std::uint32_t(value);
    if (negative && !overflow)
        result = std::uint32_t(0u - result);
    // The int carries the same 32-bit pattern; u() recovers it for unsigned comparisons and
    // printing.
    return int(result);
}

// Decimal with an optional sign; the ends of the int range on overflow.
int signedValue(const char *s)
{
    // Decimal only, with no base prefix, so "0x10" reads as 0.
    while (isBlank(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    std::int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        // Accumulation stops once the value passes INT_MAX + 1. That keeps -2147483648 exact,
        // keeps the 64-bit value from overflowing, and ignores any further digits. For example,
        // "99999999999" stops after ten digits and clamps to INT_MAX.
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// Converts one attribute value according to the item's kind, applies the item's range, and writes
// the record field.
void store(SetupRecord &record, const Item &item, const char *value)
{
    if (item.kind == Kind::Text) {
        // The text is kept up to its first zero byte or kSetupTextMaxBytes bytes, whichever comes
        // first.
        record.*item.text = QByteArray(value, qsizetype(strnlen(value, kSetupTextMaxBytes)));
        return;
    }
    int v = 0;
    switch (item.kind) {
    case Kind::Unsigned: v = unsignedValue(value); break;
    case Kind::Signed: v = signedValue(value); break;
    case Kind::OffOnlyForFalse: v = std::strcmp(value, "FALSE") == 0 ? 0 : 1; break;
    case Kind::OnOnlyForTrue: v = std::strcmp(value, "TRUE") == 0 ? 1 : 0; break;
    // With no match the item's unrecognised value stays. For example, "ULTRA" for VideoQuality
    // stores 1 (MIDDLE).
    case Kind::Keyword:
        v = item.unrecognised;
        for (int i = 0; item.keywords[i]; ++i) {
            if (std::strcmp(value, item.keywords[i]) == 0)
                v = i;
        }
        break;
    // Text returned above; this case only completes the switch.
    case Kind::Text: break;
    }
    if (item.range)
        v = item.range(v);
    record.*item.number = v;
    // Reading either of these two items marks it present, so setupFileBytes writes it back. The
    // read functions clear both flags before parsing.
    if (item.number == &SetupRecord::VideoOut)
        record.VideoOutPresent = true;
    else if (item.number == &SetupRecord::TestMode)
        record.TestModePresent = true;
}

// Every attribute of the file is looked up: one hash instead of a comparison with each item.
const Item *findItem(const char *id)
{
    // Built once from items(). The string_view keys refer to the table's literal ids, which live
    // for the whole run.
    static const std::unordered_map<std::string_view, const Item *> byId = [] {
        std::unordered_map<std::string_view, const Item *> map;
        for (const Item &item : items())
            map.emplace(item.id, &item);
        return map;
    }();
    // An exact, case-sensitive lookup; any unknown text gives nullptr.
    const auto it = byId.find(std::string_view(id));
    return it == byId.end() ? nullptr : it->second;
}

// The safe voltage snaps onto the recorder's steps of the battery type.
void normaliseBattery(SetupRecord &record)
{
    // 24V measures from 218 and any other type from 118. The arithmetic is 64-bit, so subtracting
    // from an extreme int cannot overflow.
    const std::int64_t base = record.CarBatVoltage == 1 ? 218 : 118;
    const std::int64_t d = std::int64_t(record.CarBatSafeVoltage) - base;
    // Offsets 0, 2, 4, 5 and 7 from the base are kept: 1 becomes 2, 3 becomes 4, 6 becomes 5,
    // below 0 becomes 0, above 7 becomes 7. For example, 12V with 121 has offset 3 and becomes
    // 122; 24V with 230 has offset 12 and becomes 225.
    std::int64_t step = d;
    if (d < 0)
        step = 0;
    else if (d == 1)
        step = 2;
    else if (d == 3)
        step = 4;
    else if (d == 5 || d == 6)
        step = 5;
    else if (d > 7)
        step = 7;
    record.CarBatSafeVoltage = int(base + step);
}

// rapidxml descends one call per nesting level. A nesting deep enough to exhaust the stack
// needs that many '<'; far more than the recorder ever writes is refused before parsing.
constexpr qsizetype kMaxTags = 4096;

// Escapes the characters that would break a double-quoted attribute or the markup. The apostrophe
// is left as it is.
QByteArray escaped(const QByteArray &text)
{
    // A text ends at its first zero byte, as it does when read.
    QByteArray cut = text.left(kSetupTextMaxBytes);
    const qsizetype zero = cut.indexOf('\0');
    if (zero >= 0)
        cut.truncate(zero);
    QByteArray out;
    for (char c : cut) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Nonnegative values get an explicit '+': 9 gives "+9", 0 gives "+0", -12 gives "-12".
QByteArray plusSigned(int v)
{
    return (v >= 0 ? QByteArray("+") : QByteArray()) + QByteArray::number(v);
}

// Any nonzero value writes TRUE.
QByteArray onOff(int v)
{
    return v ? "TRUE" : "FALSE";
}

// QSaveFile writes to a separate file and replaces the target only on commit. A short write
// cancels, so an existing file is left as it was.
bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return commitWhole(file);
}

} // namespace

// The defaults come from a default-constructed record. The two presence flags are carried over, so
// a later save still writes VideoOut and TestMode only if the last file read had them.
void applySetupDefaults(SetupRecord &record)
{
    SetupRecord defaults;
    defaults.VideoOutPresent = record.VideoOutPresent;
    defaults.TestModePresent = record.TestModePresent;
    record = defaults;
}

SetupReadResult readSetupFile(SetupRecord &record, const QString &path)
{
    // Cleared first, so even a Missing or Error result leaves both flags false.
    record.VideoOutPresent = false;
    record.TestModePresent = false;
    const QFileInfo info(path);
    if (!info.exists())
        return SetupReadResult::Missing;
    QFile file(path);
    // A path that exists but is not a regular file, such as a folder, counts as Error rather than
    // Missing.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return SetupReadResult::Error;
    // Tested before reading, so a 0-byte file is Empty and never reaches the parser.
    if (file.size() == 0)
        return SetupReadResult::Empty;
    const QByteArray content = file.readAll();
    // A short read counts as Error rather than parsing part of the file.
    if (content.size() != file.size())
        return SetupReadResult::Error;
    return readSetupBytes(record, content);
}

SetupReadResult readSetupBytes(SetupRecord &record, const QByteArray &content)
{
    record.VideoOutPresent = false;
    record.TestModePresent = false;
    if (content.isEmpty())
        return SetupReadResult::Empty;
    // The count of '<' is a cheap upper bound on the nesting depth. It also refuses flat files
    // with that many tags.
    if (content.count('<') > kMaxTags)
        return SetupReadResult::Error;

    // One character per byte, no decoding, ended by a zero; rapidxml parses it in place.
    std::vector<char> buffer(content.begin(), content.end());
    // rapidxml needs a zero-terminated buffer and modifies it while parsing, hence a private copy.
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        // With flags 0, rapidxml translates entities and zero-terminates names and values in
        // place, so each value is usable directly as a C string.
        document.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error &) {
        return SetupReadResult::Error;
    } catch (const std::bad_alloc &) {
        return SetupReadResult::Error;
    }

    // The first element at top level is the root, whatever its name.
    const rapidxml::xml_node<char> *root = document.first_node();
    while (root && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    if (root) {
        // Only the root's direct child elements are scanned; deeper nesting is ignored.
        for (const rapidxml::xml_node<char> *child = root->first_node(); child; child = child->next_sibling()) {
            if (child->type() != rapidxml::node_element)
                continue;
            // Only values count: an attribute holding an item id is followed by its value.
            for (const rapidxml::xml_attribute<char> *a = child->first_attribute(); a; a = a->next_attribute()) {
                const Item *item = findItem(a->value());
                if (!item)
                    continue;
                const rapidxml::xml_attribute<char> *value = a->next_attribute();
                // An id in the last attribute has no value, so scanning of that element stops.
                if (!value)
                    break;
                store(record, *item, value->value());
                // Skips the value attribute, so it is never looked up as an id.
                a = value;
            }
        }
    }
    // Runs even when there was no root or no item, snapping whatever safe voltage the record
    // already holds.
    normaliseBattery(record);
    return SetupReadResult::Read;
}

// Only a subset of the items is written. GSensorMode, AccXG, MicVol, EventMode and others are read
// but never written back.
QByteArray setupFileBytes(const SetupRecord &r)
{
    // Appended in place: the file is a few kilobytes of short pieces.
    QByteArray out;
    out.reserve(2048);
    auto line = [&out](const char *text) { out.append(text).append("\r\n"); };
    auto item = [&out](const char *id, const QByteArray &value, const char *comment = nullptr) {
        out.append("\t<item id=\"").append(id).append("\" value=\"").append(value).append("\" />");
        if (comment)
            out.append(' ').append(comment);
        out.append("\r\n");
    };
    auto number = [](int v) { return QByteArray::number(v); };

    line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line("");
    line("<setup>");
    item("Name", escaped(r.Name));
    item("FWVersion", escaped(r.FWVersion));
    item("GSensorSensi", number(r.GSensorSensi));
    item("GMT", plusSigned(r.GMT));
    item("AudioRecEnable", onOff(r.AudioRecEnable));
    item("SpeakerVol", number(r.SpeakerVol));
    // Any value other than 0 or 1 writes HIGH.
    item("VideoQuality", r.VideoQuality == 0 ? "LOW" : r.VideoQuality == 1 ? "MIDDLE" : "HIGH",
         "<!-- LOW, MIDDLE, HIGH -->");
    item("AutoPmEnable", onOff(r.AutoPmEnable));
    item("AutoPmEnterTime", number(r.AutoPmEnterTime));
    item("PmImpactSensi", number(r.PmImpactSensi));
    item("PmMotionEnable", onOff(r.PmMotionEnable));
    item("PmMotionSensi", number(r.PmMotionSensi));
    item("PmMotionSensi2", number(r.PmMotionSensi2));
    // Any value other than 1 writes 12V, matching normaliseBattery's choice of base.
    item("CarBatVoltage", r.CarBatVoltage == 1 ? "24V" : "12V", "<!-- 12V, 24V -->");
    item("CarBatVoltCalib", plusSigned(r.CarBatVoltCalib));
    item("CarBatSafeEnable", onOff(r.CarBatSafeEnable));
    item("CarBatSafeVoltage", number(r.CarBatSafeVoltage));
    item("TempSafeEnable", onOff(r.TempSafeEnable));
    item("TempSafeValue", number(r.TempSafeValue));
    item("TempStableValue", number(r.TempStableValue));
    item("SecurityLEDEnable", onOff(r.SecurityLEDEnable));
    item("SecurityLEDPeriod", number(r.SecurityLEDPeriod));
    item("SecurityLEDMDWarning", onOff(r.SecurityLEDMDWarning));
    item("SecurityLEDOperating", number(r.SecurityLEDOperating));
    item("LcdOffTime", number(r.LcdOffTime));
    // Written only when the last file read had the item.
    if (r.VideoOutPresent)
        item("VideoOut", r.VideoOut ? "TV" : "LCD", "<!-- TV, LCD -->");
    item("FormatDays", number(r.FormatDays), "<!-- Do not revise it -->");
    item("LastPowerOnDays", number(r.LastPowerOnDays), "<!-- Do not revise it -->");
    item("RealUsedDays", number(r.RealUsedDays), "<!-- Do not revise it -->");
    item("FormatAlarmPeriod", number(r.FormatAlarmPeriod));
    item("FactoryReset", onOff(r.FactoryReset));
    if (r.TestModePresent)
        item("TestMode", onOff(r.TestMode));
    line("</setup>");
    return out;
}

bool writeSetupFile(const SetupRecord &record, const QString &path)
{
    return writeWhole(path, setupFileBytes(record));
}

// The year is padded to four digits and the other fields to two, each separated by one space. The
// 80-byte buffer holds six ints of any size.
bool writeTimeFile(const QString &path, int year, int month, int day, int hour, int minute, int second)
{
    char text[80];
    const int n = std::snprintf(text, sizeof text, "%04d %02d %02d %02d %02d %02d", year, month, day, hour,
                                minute, second);
    return writeWhole(path, QByteArray(text, n));
}

// Years run from 1 to 9998. The Gregorian rule means a century year is leap only when divisible by
// 400, so 29 February is accepted only in those years.
bool isValidClockSetting(int year, int month, int day, int hour, int minute, int second)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9998 || month < 1 || month > 12)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day >= 1 && day <= days && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
           second <= 59;
}

int clockFieldValue(const QString &text)
{
    // Characters outside Latin-1 become '?', which ends the digits. So " 07" gives 7, "12ab" gives
    // 12, and "" gives 0.
    const QByteArray latin = text.toLatin1();
    return signedValue(latin.constData());
}

// Walks the full item table, including items setupFileBytes does not write. Texts are given
// unescaped, and an Unsigned field holding -1 prints as 4294967295.
QList<std::pair<QByteArray, QByteArray>> setupItemValues(const SetupRecord &record)
{
    QList<std::pair<QByteArray, QByteArray>> values;
    for (const Item &item : items()) {
        QByteArray value;
        if (item.kind == Kind::Text)
            value = record.*item.text;
        else if (item.kind == Kind::Unsigned)
            value = QByteArray::number(u(record.*item.number));
        else
            value = QByteArray::number(record.*item.number);
        values.append({QByteArray(item.id), value});
    }
    return values;
}

} // namespace vexa
