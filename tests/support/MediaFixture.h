// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Recordings for media tests, written by the recorder simulator of vexa-tool.
namespace testsupport {

inline QString toolPath()
{
    return qEnvironmentVariable("VEXA_TOOL");
}

// Long enough for a tool writer under the thread sanitizer (ten times slower); the test's own
// time limit still stops a hung tool.
inline constexpr int kToolWaitMs = 900000;

// Runs vexa-tool with the arguments; returns its exit code (and output through out/err).
inline int runTool(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(toolPath(), args);
    if (!p.waitForFinished(kToolWaitMs))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A small recording: 160x120, the given cameras, audio and length.
inline bool synth(const QString &out, int seconds, int cameras = 2, const QString &audio = QStringLiteral("aac"),
                  const QStringList &extra = {})
{
    QStringList args{QStringLiteral("record"), QStringLiteral("synth"), out, QStringLiteral("--seconds"),
                     QString::number(seconds), QStringLiteral("--cameras"), QString::number(cameras),
                     QStringLiteral("--size"), QStringLiteral("160x120"), QStringLiteral("--audio"), audio};
    args += extra;
    QByteArray err;
    const int code = runTool(args, nullptr, &err);
    if (code != 0)
        qWarning("vexa-tool record synth failed (%d): %s", code, err.constData());
    return code == 0;
}

// Telemetry packets for `synth --telemetry`: a fix every second at one place at ten knots (the
// speed readout shows 018), one line per second from 0 to `seconds`.
inline bool writeFixedTelemetry(const QString &path, int seconds)
{
    QString telemetry;
    for (int s = 0; s <= seconds; ++s)
        telemetry += QStringLiteral("%1 G $GPRMC,0815%2.000,A,3733.3064,N,12658.2415,E,10.0,90.0,231015,,,A*5C\n")
                         .arg(s * 1000 + 100)
                         .arg(s, 2, 10, QLatin1Char('0'));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(telemetry.toUtf8()) > 0;
}

} // namespace testsupport
