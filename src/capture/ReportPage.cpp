// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/ReportPage.h"

#include "core/TextTable.h"

#include <QFile>

namespace vexa::report {
namespace {

// Any language index other than Korean's gets the English labels.
bool isKorean(const ReportValues &v) { return v.language == int(Lang::Korean); }

QString label(const ReportValues &v, const char16_t *korean, const char16_t *english)
{
    return QString::fromUtf16(isKorean(v) ? korean : english);
}

// Gives one table cell with the 9x9 bullet picture before the text. The attributes go in as given.
// The picture is named relative to the page, so _dot.gif must sit in the page's folder.
QString dotLabel(const QString &cellAttributes, const QString &text)
{
    return u"<td "_qs + cellAttributes + u"><img src=\"./_dot.gif\" width=\"9\" height=\"9\" align=\"absmiddle\">"_qs +
           text + u"</td>"_qs;
}

} // namespace

// part(at) takes two characters of a name shaped "yyyyMMdd_hhmmss": index 2 is the year's last two
// digits, 4 the month, 6 the day, 9 the hour, 11 the minutes, 13 the seconds. The century "20" is
// written as fixed text. A name that is too short gives empty parts rather than failing.
QString heading(const ReportValues &v)
{
    // The name came from a card or a folder: whatever stands there is page text, not markup.
    auto part = [&v](int at) { return v.recordingName.mid(at, 2).toHtmlEscaped(); };
    const QString h = text(Txt::Hour, v.language);
    const QString m = text(Txt::Minute, v.language);
    const QString s = text(Txt::Second, v.language);
    const QString date = isKorean(v) ? part(2) + u"년 "_qs + part(4) + u"월 "_qs + part(6) + u"일"_qs
                                     : part(2) + u" / "_qs + part(4) + u" / "_qs + part(6);
    // reportSeconds of 125 becomes "(02:05)". Minutes are not wrapped into hours, so 3725 gives
    // "(62:05)".
    return u"<strong>&nbsp;20"_qs + date + u"&nbsp;-&nbsp;"_qs + part(9) + h + u"&nbsp;"_qs + part(11) + m +
           u"&nbsp;"_qs + part(13) + s +
           QString::asprintf("&nbsp;(%02d:%02d)&nbsp;</strong>\n", v.reportSeconds / 60, v.reportSeconds % 60);
}

// The ampersand must be replaced first; otherwise the "&" inside the later &lt;, &gt;, <br> and
// &nbsp; would itself be escaped again. CR LF becomes <br> before blanks are replaced. A lone CR
// or LF is left as it is.
QString escapeMemo(const QString &memo)
{
    QString out = memo;
    out.replace(u'&', u"&amp;"_qs);
    out.replace(u'<', u"&lt;"_qs);
    out.replace(u'>', u"&gt;"_qs);
    out.replace(u"\r\n"_qs, u"<br>"_qs);
    out.replace(u' ', u"&nbsp;"_qs);
    return out;
}

// The lines are built one by one and joined with line feeds. The page refers to its pictures and
// report images by bare names beside it, so it only renders correctly from the folder that holds
// them.
QString page(const ReportValues &v)
{
    QStringList lines;
    lines << u"<body scroll=\"no\" style=\"margin: 0px 0px 0px 0px;\">"_qs;
    lines << u"<table style=\"width: 615px; height: 10px; word-break: break-all; border: 1px solid #000;\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\">"_qs;
    // With fewer than two cameras, the empty caption pushes the page down, and the front picture
    // alone is drawn 600 px wide.
    if (v.cameras < 2)
        lines << u"<caption><br><br><br></caption>"_qs; // moves a single picture's page down
    lines << u"<tr><td style=\"font-size: 14px; color: #000000;\" align=\"center\" height=\"40\">"_qs;
    QString head = heading(v);
    // heading() ends in a line feed, and join() adds another; chopping it keeps one line break.
    head.chop(1);
    lines << head;
    lines << u"</td></tr>"_qs;
    lines << u"<tr><td align=\"center\">"_qs;
    lines << u"<table border=\"0\" align=\"center\" cellpadding=\"3\" cellspacing=\"3\" style=\"padding: 1px; border: 1px solid #000;\">"_qs;
    auto picture = [&lines](const QString &file, int width) {
        lines << u"<tr><td align=\"center\" colspan=\"2\"><img src=\"./%1\" style=\"width: %2px;\"></td></tr>"_qs.arg(file).arg(width);
    };
    // With two or more cameras, front is drawn at 450 px and rear at 300 px. Cameras past the
    // second are not shown.
    if (v.cameras >= 2) {
        picture(QString::fromUtf16(kFrontPicture), 450);
        picture(QString::fromUtf16(kRearPicture), 300);
    } else {
        picture(QString::fromUtf16(kFrontPicture), 600);
    }

    lines << u"<tr>"_qs;
    lines << u"<td width=\"292\" height=\"453\" align=\"center\" valign=\"top\">"_qs;
    lines << u"<table width=\"287\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">"_qs;
    // Value panel: the values are laid over the panel picture.
    lines << u"<tr><td width=\"287\" height=\"175\" align=\"left\" valign=\"top\">"_qs;
    lines << u"<div style=\"position: relative; top: 20px; left: 10px; z-index: 2;\">"_qs;
    lines << u"<div style=\"position: absolute; height: 100px; left: 2px; top: 8px; width: 266px;\">"_qs;
    lines << u"<table width=\"257\" height=\"126\" border=\"0\" align=\"center\" valign=\"top\" style=\"font-size: 12px; color: #000000;\">"_qs;
    // This one cell stands in for latitude, longitude and speed whenever the position is not
    // valid.
    const QString noGps = u"<td>No GPS Info</td>"_qs;
    QString gCell = u"<td bgcolor=\"#E7E7E7\" width=\"167\">"_qs;
    // G values go in as whole numbers, in X, Y, Z order.
    if (v.gValuesPresent)
        gCell += u" X (%1),&nbsp;&nbsp;Y (%2),&nbsp;&nbsp;Z (%3)"_qs.arg(v.g[0]).arg(v.g[1]).arg(v.g[2]);
    else
        gCell += u" No Sensor Info</span>"_qs; // the stray end tag is the page's own
    gCell += u"</td>"_qs;
    lines << u"<tr>"_qs + dotLabel(u"width=\"80\" height=\"20\""_qs, label(v, u" 충격값", u" G-Value")) + gCell +
                 u"</tr>"_qs;
    // %f prints six decimals, so a latitude of 37.5 appears as "37.500000".
    lines << u"<tr>"_qs + dotLabel(u"height=\"30\""_qs, label(v, u" 위도", u" Latitude")) +
                 (v.positionValid ? QString::asprintf("<td>%f</td>", v.latitude) : noGps) + u"</tr>"_qs;
    lines << u"<tr>"_qs + dotLabel(u"height=\"30\""_qs, label(v, u" 경도", u" Longitude")) +
                 (v.positionValid ? QString::asprintf("<td bgcolor=\"#E7E7E7\">%f</td>", v.longitude) : noGps) +
                 u"</tr>"_qs;
    // The stored speed is in km/h; it is converted to the chosen unit and followed by that unit's
    // label.
    lines << u"<tr>"_qs + dotLabel(u"height=\"30\""_qs, label(v, u" 속도", u" Speed")) +
                 (v.positionValid ? QString::asprintf("<td>%d ", speedInUnit(v.speed, v.speedUnit)) + speedUnitLabel(v.speedUnit) + u"</td>"_qs : noGps) + u"</tr>"_qs;
    lines << u"</table>"_qs;
    lines << u"</div>"_qs;
    lines << u"</div>"_qs;
    lines << u"<img src=\"./_info_bg.gif\" width=\"286\" height=\"166\"></td></tr>"_qs;
    // Spacer.
    lines << u"<tr><td height=\"4\" width=\"287\"><img src=\"./_blank.gif\" width=\"10\" height=\"4\"></td></tr>"_qs;
    // Memo panel.
    lines << u"<tr><td width=\"287\" height=\"250\" align=\"left\" valign=\"top\">"_qs;
    lines << u"<div style=\"position: relative; top: 20px; left: 10px; z-index: 3;\">"_qs;
    lines << u"<div style=\"position: absolute; height: 100px; left: 2px; top: 10px; width: 266px;\">"_qs;
    lines << u"<table width=\"264\" border=\"0\" cellpadding=\"7\" cellspacing=\"2\" style=\"font-size: 12px; color: #000000;\">"_qs;
    lines << u"<tr><td height=\"250\" colspan=\"2\" align=\"left\" valign=\"top\">"_qs + escapeMemo(v.memo) +
                 u"</td></tr>"_qs;
    lines << u"</table>"_qs;
    lines << u"</div>"_qs;
    lines << u"</div>"_qs;
    lines << u"<img src=\"./_memo_bg.gif\" width=\"286\"></td></tr>"_qs;
    lines << u"</table>"_qs;
    lines << u"</td>"_qs;
    // Map.
    lines << u"<td width=\"301\" align=\"left\" style=\"width: 300px; text-align: center;\">"_qs;
    // The map picture's name here must match kMapPicture. Without a valid position, the text "No
    // Map" takes its place.
    lines << (v.positionValid ? u"<img src=\"./_map.bmp\">"_qs : u"No Map"_qs);
    lines << u"</td>"_qs;
    lines << u"</tr>"_qs;

    lines << u"</table>"_qs;
    lines << u"</td></tr>"_qs;
    lines << u"</table>"_qs;
    lines << u"</body>"_qs;
    // The final line feed means every line, the last one too, ends with '\n'.
    return lines.join(u'\n') + u'\n';
}

// The output is the byte-order mark FF FE, then each UTF-16 unit low byte first; "A" (0x0041)
// becomes 41 00. Characters outside the BMP are already two QChars, so their surrogates are
// written as they are. The size is 2 + 2 × length, which the reserve matches.
QByteArray pageBytes(const ReportValues &values)
{
    const QString text = page(values);
    QByteArray out;
    out.reserve(2 + 2 * text.size());
    out.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Truncate replaces an older page. The result is false if the file cannot be opened, if fewer
// bytes are written than built, or if the flush fails.
bool writePage(const QString &path, const ReportValues &values)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = pageBytes(values);
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace vexa::report
