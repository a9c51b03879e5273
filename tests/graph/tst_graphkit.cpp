// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/GraphKit.h"

#include <QtTest>

#include <gst/gst.h>

using namespace vexa;

class TestGraphKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }

    // A build either has every element in its bin or none: a half-joined chain would stop the
    // graph that the build is part of (the player plays on without sound when its chain fails).
    void elementsJoinAllOrNone_data()
    {
        QTest::addColumn<QStringList>("factories");
        QTest::addColumn<int>("joined");
        QTest::addColumn<QString>("missing");
        QTest::newRow("all there") << QStringList{u"queue"_qs, u"fakesink"_qs} << 2 << QString();
        QTest::newRow("a decoder missing")
            << QStringList{u"queue"_qs, u"avdec_nothing"_qs, u"fakesink"_qs} << 0
            << u"a GStreamer element is missing: avdec_nothing (install gstreamer1.0-libav)"_qs;
        QTest::newRow("not a plug-in of ours to name")
            << QStringList{u"zz_none"_qs} << 0 << u"a GStreamer element is missing: zz_none"_qs;
    }
    void elementsJoinAllOrNone()
    {
        QFETCH(QStringList, factories);
        QFETCH(int, joined);
        QFETCH(QString, missing);
        GstElement *bin = gst_bin_new("build");
        {
            graph::ElementMaker maker;
            for (const QString &factory : factories)
                maker.make(factory.toLatin1().constData());
            QCOMPARE(maker.addTo(bin), missing.isEmpty());
            QCOMPARE(maker.missingText(), missing);
        }
        QCOMPARE(int(GST_BIN_NUMCHILDREN(bin)), joined);
        gst_object_unref(bin);
    }

    // What the element that others look up by name is called stays as given; the rest get
    // names of their own.
    void namesAreUniqueUnlessGiven()
    {
        GstElement *bin = gst_bin_new("build");
        graph::ElementMaker maker;
        maker.make("queue");
        maker.make("queue");
        maker.make("volume", u"volume"_qs);
        QVERIFY(maker.addTo(bin));
        QCOMPARE(int(GST_BIN_NUMCHILDREN(bin)), 3);
        GstElement *volume = gst_bin_get_by_name(GST_BIN(bin), "volume");
        QVERIFY(volume);
        gst_object_unref(volume);
        gst_object_unref(bin);
    }
};

QTEST_GUILESS_MAIN(TestGraphKit)
#include "tst_graphkit.moc"
