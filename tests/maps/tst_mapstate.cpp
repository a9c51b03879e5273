// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IniFile.h"
#include "maps/MapServices.h"
#include "maps/MapState.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

// Tests for the map page: how request URLs are parsed and applied to the view state, how the page
// and its content policy are filled from the services, and how services are read from the settings
// file.
class TstMapState : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void pageFile_data();
    void pageFile();
    void stateTakesRequestsUnchanged();
    void coordinatesAndRoute();
    void pageGetsServicesAsScriptData();
    void tileSourcesOfThePolicy_data();
    void tileSourcesOfThePolicy();
    void servicesFromSettings();
};

// Each row gives a URL, the request kind it must parse to (stored and compared as int) and the two
// argument texts it must yield.
void TstMapState::requests_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The argument after the colon is split at '&': "16&3" gives first "16" and second "3", while
    // "changeZoom:12" leaves second as a null QString.
    QTest::newRow("zoom") << u"https://page.invalid/changeZoom:16&3"_qs << int(MapRequest::Zoom) << u"16"_qs << u"3"_qs;
    QTest::newRow("zoom without level") << u"https://page.invalid/changeZoom:12"_qs << int(MapRequest::Zoom)
                                        << u"12"_qs << QString();
    QTest::newRow("style") << u"https://page.invalid/changeStyle:1"_qs << int(MapRequest::Style) << u"1"_qs << QString();
    QTest::newRow("scroll") << u"https://page.invalid/changeScroll:0"_qs << int(MapRequest::Scroll) << u"0"_qs
                            << QString();
    QTest::newRow("mode") << u"https://page.invalid/changeMode:1"_qs << int(MapRequest::Mode) << u"1"_qs << QString();
    // The size switches carry no argument, so both parts stay null.
    QTest::newRow("to large") << u"https://page.invalid/changeLargeMap"_qs << int(MapRequest::SwitchToLarge)
                              << QString() << QString();
    // Request names are matched without regard to case.
    QTest::newRow("to small, capitals") << u"https://page.invalid/CHANGESMALLMAP"_qs << int(MapRequest::SwitchToSmall)
                                        << QString() << QString();
    // A Windows path with backslashes still yields the request, so the name is found whatever
    // separator comes before it.
    QTest::newRow("backslash path") << u"C:\\temp\\changeStyle:0"_qs << int(MapRequest::Style) << u"0"_qs << QString();
    QTest::newRow("jump") << u"https://page.invalid/jumpTo:42"_qs << int(MapRequest::JumpTo) << u"42"_qs << QString();
    // Any URL that names no request parses as Ignored, with both parts null.
    QTest::newRow("web address") << u"https://www.example.com/index.html"_qs << int(MapRequest::Ignored) << QString()
                                 << QString();
    // "xchangelargemap" is Ignored: the size request name has to be the whole final text, not just
    // its end.
    QTest::newRow("size needs the whole text") << u"https://page.invalid/xchangelargemap"_qs
                                               << int(MapRequest::Ignored) << QString() << QString();
}

void TstMapState::requests()
{
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const MapRequest r = parseMapRequest(url);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.first, first);
    QCOMPARE(r.second, second);
}

// isPageFile must accept only file URLs whose name is exactly _map.html, in any case.
void TstMapState::pageFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("proceeds");
    QTest::newRow("page") << u"file:///run/user/0/vexa-player/_map.html"_qs << true;
    QTest::newRow("capitals") << u"file:///run/user/0/vexa-player/_MAP.HTML"_qs << true;
    QTest::newRow("web address") << u"https://www.example.com/"_qs << false;
    QTest::newRow("request") << u"https://page.invalid/changeStyle:1"_qs << false;
    // A name that merely begins with "_map.html" is refused.
    QTest::newRow("other page") << u"file:///tmp/_map.html.bak"_qs << false;
}

void TstMapState::pageFile()
{
    QFETCH(QString, url);
    QFETCH(bool, proceeds);
    QCOMPARE(isPageFile(url), proceeds);
}

// The defaults are googleZoom "15" and daumLevel "3". Applying a request returns true when it
// changed the state and false for a size switch, which leaves size at "0".
void TstMapState::stateTakesRequestsUnchanged()
{
    MapViewState s;
    QCOMPARE(s.googleZoom, u"15"_qs);
    QCOMPARE(s.daumLevel, u"3"_qs);
    // One zoom request sets both levels: "16&3" gives googleZoom "16" and daumLevel "3".
    QVERIFY(applyMapRequest(s, parseMapRequest(u"https://page.invalid/changeZoom:16&3"_qs)));
    QVERIFY(applyMapRequest(s, parseMapRequest(u"https://page.invalid/changeStyle:1"_qs)));
    // Scroll requests land in follow and mode requests in service. The "abc" below shows the
    // values are stored without checking.
    QVERIFY(applyMapRequest(s, parseMapRequest(u"https://page.invalid/changeScroll:0"_qs)));
    QVERIFY(applyMapRequest(s, parseMapRequest(u"https://page.invalid/changeMode:abc"_qs)));
    QVERIFY(!applyMapRequest(s, parseMapRequest(u"https://page.invalid/changeLargeMap"_qs)));
    QCOMPARE(s.googleZoom, u"16"_qs);
    QCOMPARE(s.daumLevel, u"3"_qs);
    QCOMPARE(s.style, u"1"_qs);
    QCOMPARE(s.follow, u"0"_qs);
    QCOMPARE(s.service, u"abc"_qs); // texts pass through as the page gave them
    QCOMPARE(s.size, u"0"_qs);
    // No request above set marker, and it reads "1".
    QCOMPARE(s.marker, u"1"_qs);
}

void TstMapState::coordinatesAndRoute()
{
    // Coordinates are written with six decimals, so 126.9706912 becomes "126.970691".
    QCOMPARE(mapCoordinate(37.5), u"37.500000"_qs);
    QCOMPARE(mapCoordinate(126.9706912), u"126.970691"_qs);

    TelemetryData t;
    // routeJson gives one entry per position, taking the speed at the same index and printing it
    // as an integer. Here the first and third positions come out as null and the others as
    // [lat,lon,speed].
    t.positions = {{0, 0}, {37.5, 127.25}, {5, 120}, {37.51, 127.26}};
    t.speeds = {0, 42, 43, 44};
    QCOMPARE(routeJson(t), u"[null,[37.500000,127.250000,42],null,[37.510000,127.260000,44]]"_qs);
    // Telemetry with no positions gives an empty array, not null.
    QCOMPARE(routeJson(TelemetryData()), u"[]"_qs);
}

void TstMapState::pageGetsServicesAsScriptData()
{
    // The attribution carries markup and a closing script tag, and the key carries a double quote,
    // to show that mapPage writes services as script data that cannot leave the script element.
    MapServices s = defaultMapServices();
    s[0].roadAttribution = u"<b>x</b></script><script>alert(1)</script>"_qs;
    s[1].key = u"k\"ey"_qs;
    const QByteArray page = mapPage("<script>var SERVICES = /*@SERVICES@*/null;</script>", s);
    QVERIFY(page.startsWith("<script>var SERVICES = [{"));
    QVERIFY(page.endsWith("}];</script>"));
    // Nothing in a setting ends the script early.
    QCOMPARE(page.count("</script>"), 1);
    QVERIFY(!page.contains("<b>") && !page.contains("<!--"));
    // A quote inside a value is escaped as \" in the JSON.
    QVERIFY(page.contains("\"key\":\"k\\\"ey\""));
    // The policy lets in the pictures of the services, and nothing the template did not name.
    const QByteArray policy = mapPage("img-src 'self' data:@TILE_SOURCES@;", s);
    QCOMPARE(policy, "img-src 'self' data: https://tile.openstreetmap.org https://server.arcgisonline.com"
                     " https://*.tile.openstreetmap.fr;");
}

// Where each kind of tile template is let in from: the service's own host, the labels a
// placeholder stands for widened to "*.", never more than the scheme.
void TstMapState::tileSourcesOfThePolicy_data()
{
    // Each row sets only the road template of the first service. In these rows the other services
    // of a default-constructed MapServices add no source.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("plain") << u"https://tile.example.org/{z}/{x}/{y}.png"_qs
                           << QStringList{u"https://tile.example.org"_qs};
    QTest::newRow("subdomains") << u"https://{s}.tiles.example.org/{z}/{x}/{y}.png"_qs
                                << QStringList{u"https://*.tiles.example.org"_qs};
    // Everything up to and including the label with the placeholder collapses into one "*":
    // "a.{s}.example.org" gives "*.example.org".
    QTest::newRow("placeholder inside") << u"https://a.{s}.example.org/{z}/{x}/{y}.png"_qs
                                        << QStringList{u"https://*.example.org"_qs};
    // The port is kept as part of the origin, and the path is dropped.
    QTest::newRow("local server, port") << u"http://127.0.0.1:8080/{z}/{x}/{y}.png"_qs
                                        << QStringList{u"http://127.0.0.1:8080"_qs};
    // The query, with its key placeholder, is not part of the source.
    QTest::newRow("key in the query") << u"https://maps.example/{z}/{x}/{y}.png?key={key}"_qs
                                      << QStringList{u"https://maps.example"_qs};
    // When the whole host is a placeholder, only the scheme is let in.
    QTest::newRow("whole host a placeholder") << u"https://{s}/{z}/{x}/{y}.png"_qs << QStringList{u"https:"_qs};
    QTest::newRow("tiles on disk") << u"file:///srv/tiles/{z}/{x}/{y}.png"_qs << QStringList{u"file:"_qs};
    // A template containing a quote gives no source at all, so it cannot end the policy text.
    QTest::newRow("quote cannot leave the policy") << u"https://a\"b.example/{z}.png"_qs << QStringList{};
    QTest::newRow("no scheme") << u"tiles/{z}/{x}/{y}.png"_qs << QStringList{};
}

void TstMapState::tileSourcesOfThePolicy()
{
    QFETCH(QString, road);
    QFETCH(QStringList, sources);
    MapServices s;
    s[0].road = road;
    QCOMPARE(tileSources(s), sources);
}

// Settings live in the MAPS section as SERVICE<index>_<FIELD>. A missing file gives the defaults,
// keys that are not set keep their defaults, and a key set to an empty value clears its field.
void TstMapState::servicesFromSettings()
{
    // The temporary directory starts empty, so the first load reads a file that does not exist
    // yet.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"vexa-player.ini"_qs);
    QCOMPARE(loadMapServices(file)[0].road, defaultMapServices()[0].road);

    IniFile ini(file);
    ini.setValue(u"MAPS"_qs, u"SERVICE1_ROAD"_qs, u"https://tiles.example/{z}/{x}/{y}.png?key={key}"_qs);
    ini.setValue(u"MAPS"_qs, u"SERVICE1_KEY"_qs, u"0123456789abcdef0123456789abcdef01234567"_qs);
    ini.setValue(u"MAPS"_qs, u"SERVICE0_LABELS"_qs, QString());
    const MapServices s = loadMapServices(file);
    QCOMPARE(s[1].road, u"https://tiles.example/{z}/{x}/{y}.png?key={key}"_qs);
    QCOMPARE(s[1].key, u"0123456789abcdef0123456789abcdef01234567"_qs);
    QVERIFY(s[0].labels.isEmpty()); // an empty value clears
    QCOMPARE(s[0].hybrid, defaultMapServices()[0].hybrid);
    QCOMPARE(s[1].roadAttribution, defaultMapServices()[1].roadAttribution);
}

QTEST_GUILESS_MAIN(TstMapState)
#include "tst_mapstate.moc"
