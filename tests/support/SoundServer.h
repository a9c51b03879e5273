// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Sound for media tests: a private PulseAudio server on a null sink, or no sound device at all.
// Graphs built while one is in force pick it up through the audio sink the variables name.
namespace testsupport {

class SoundServer
{
public:
    ~SoundServer() { stop(); }

    // Starts the server and points pulsesink at it; false when PulseAudio is not installed or
    // does not come up.
    bool start()
    {
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=vexa_null"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!m_server.waitForStarted(10000))
            return false;
        // Ready once it answers on its socket.
        QProcess probe;
        probe.setProcessEnvironment(env);
        for (int attempt = 0; attempt < 100; ++attempt) {
            probe.start(QStringLiteral("pactl"), {QStringLiteral("-s"), socket, QStringLiteral("info")});
            if (probe.waitForFinished(5000) && probe.exitCode() == 0) {
                qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
                qputenv("VEXA_AUDIO_SINK", "pulsesink");
                return true;
            }
            if (m_server.waitForFinished(50)) // waits on the server itself: gone means failed
                return false;
        }
        return false;
    }

    void stop()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // No sound device: the program's own sink choice, and no server for it to find.
    static void useNoDevice()
    {
        qputenv("VEXA_AUDIO_SINK", "autoaudiosink");
        qputenv("PULSE_SERVER", "unix:/nonexistent/vexa-test-no-sound");
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

} // namespace testsupport
