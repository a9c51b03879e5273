// SPDX-License-Identifier: GPL-3.0-or-later
// From exec to what the user sees first: the main window's first paint, the recording list (with a
// source) and the small map's page, each start in a fresh process as a user meets it, against
// floors measured in the same run: a Qt Widgets program that shows one window of the same size
// (once more with the web engine linked but unused: what linking it costs before a first paint)
// and a program that starts the web engine with one empty page. One more start double-clicks the
// first recording as soon as the list shows and times its first picture. The programs write
// their moments to the file named by VEXA_STARTUP_TRACE (CLOCK_MONOTONIC); exec is timed here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Moments = std::map<std::string, double>; // moment -> ms since exec

constexpr int kRounds = 5;
constexpr double kTimeoutMs = 30000;

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void pause(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

Moments readTrace(const std::string &path, long long start)
{
    Moments moments;
    std::ifstream in(path);
    std::string name;
    long long ns = 0;
    while (in >> name >> ns)
        moments.emplace(name, double(ns - start) / 1e6); // the first of a name counts
    return moments;
}

pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' own chatter is not the benchmark's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Start
{
    std::vector<std::string> args;
    std::vector<std::string> waitFor; // the moments that end the start
    bool clickAtList = false;
};

// One start: exec, wait for the moments (or the time-out), end the program and its helpers.
Moments startOnce(const Start &start, const std::string &trace)
{
    std::remove(trace.c_str());
    const long long t0 = nowNs();
    const pid_t pid = spawn(start.args, {"VEXA_STARTUP_TRACE=" + trace});
    if (pid < 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", start.args[0].c_str());
        std::exit(1);
    }
    Moments moments;
    double clickAt = -1;
    while (double(nowNs() - t0) / 1e6 < kTimeoutMs) {
        moments = readTrace(trace, t0);
        if (start.clickAtList && clickAt < 0 && moments.count("list")) {
            // The first line of the list: the main window sits at the screen's top-left.
            clickAt = double(nowNs() - t0) / 1e6;
            const pid_t click = spawn({"/usr/bin/xdotool", "mousemove", "917", "83", "click", "--repeat", "2",
                                       "--delay", "40", "1"},
                                      {});
            int status = 0;
            waitpid(click, &status, 0);
        }
        if (std::all_of(start.waitFor.begin(), start.waitFor.end(),
                        [&](const std::string &m) { return moments.count(m) > 0; }))
            break;
        pause(2);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    moments = readTrace(trace, t0);
    if (clickAt >= 0)
        moments["click"] = clickAt;
    pause(300); // the web engine's helpers go with their parent
    return moments;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string ms(double value)
{
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", value);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_startup VEXA-PLAYER FLOOR-BUILD-FOLDER CARD-FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string player = argv[1], floors = argv[2], card = argv[3];
    const std::string floorWidgets = floors + "/floor_widgets", floorEngine = floors + "/floor_webengine",
                      floorLinked = floors + "/floor_widgets_engine";
    const int rounds = argc > 4 ? std::atoi(argv[4]) : kRounds;
    char traceTemplate[] = "/tmp/vexa-startup-XXXXXX";
    const int fd = mkstemp(traceTemplate);
    if (fd < 0)
        return 1;
    close(fd);
    const std::string trace = traceTemplate;

    struct Case
    {
        const char *name;
        Start start;
        std::map<std::string, std::vector<double>> samples;
    };
    std::vector<Case> cases = {
        {"widgets floor", {{floorWidgets}, {"paint"}}, {}},
        {"engine floor", {{floorEngine}, {"map"}}, {}},
        {"widgets floor, engine linked", {{floorLinked}, {"paint"}}, {}},
        {"no source", {{player}, {"paint", "map"}}, {}},
        {"demo card", {{player, card}, {"paint", "list", "map"}}, {}},
        {"demo card, double-click", {{player, card}, {"paint", "list", "picture", "map"}, true}, {}},
    };
    // A first start of each warms the disk cache and the GStreamer registry; it is not counted.
    for (Case &c : cases)
        startOnce(c.start, trace);
    // Rounds interleave the programs, so that a busy moment of the machine falls on all of them.
    for (int round = 0; round < rounds; ++round) {
        for (Case &c : cases) {
            const Moments m = startOnce(c.start, trace);
            for (const auto &[name, at] : m)
                c.samples[name].push_back(at);
            if (m.count("click") && m.count("picture"))
                c.samples["click to picture"].push_back(m.at("picture") - m.at("click"));
        }
    }
    std::remove(trace.c_str());

    auto med = [&](int i, const char *moment) { return median(cases[size_t(i)].samples[moment]); };
    const double qtFloor = med(0, "paint"), engineFloor = med(1, "map");
    std::printf("startup, medians of %d starts each, ms from exec:\n", rounds);
    std::printf("  floor: Qt Widgets window 1024x700 painted %s (%s with the web engine linked, unused); "
                "web engine with one empty page loaded %s\n",
                ms(qtFloor).c_str(), ms(med(2, "paint")).c_str(), ms(engineFloor).c_str());
    for (int i = 3; i < 5; ++i) {
        std::printf("  vexa-player, %s: first paint %s (goal <= 500 ms and <= 2x the Qt floor, %s)",
                    cases[size_t(i)].name, ms(med(i, "paint")).c_str(), ms(2 * qtFloor).c_str());
        if (i == 4)
            std::printf(", list %s", ms(med(i, "list")).c_str());
        std::printf(", small map page %s (goal <= the engine floor + 300 ms, %s)\n",
                    ms(med(i, "map")).c_str(), ms(engineFloor + 300).c_str());
    }
    std::printf(
        "  vexa-player, %s as the list shows (%s): first picture %s after the click (goal <= 300 ms), "
        "small map page %s\n",
        cases[5].name, ms(med(5, "list")).c_str(), ms(med(5, "click to picture")).c_str(),
        ms(med(5, "map")).c_str());
    return 0;
}
