// The main window at fleet scale, as a user with many phones meets it: the real program under an X
// server of its own, against the stand-in seeded with the demo seed grown to N phones of the demo
// account (its phones repeated, running and stopped, a third with a captured screen). A measuring
// tool run by hand, never a test.
//
//   build/bench/fleet_scale [--phones 24,1000,5000] [--runs 3] [--idle 10] [--steps 30] [--pictures DIR]
//
// --pictures keeps what the window showed idle and after each list's steps (N-idle.png, …), to
// check where the wheel went.
//
// For each N:
// 1. Sign-in: a fresh home each run, the sign-in form filled in by keyboard, from the press of
//    "Sign in" to the shell shown on the X server; one warm-up run, not counted (--runs 0: the
//    one run, counted).
// 2. Idle: once the program's CPU use has settled after the shell, its own CPU time (all threads,
//    /proc/PID/stat) over --idle seconds, and its UI thread's share.
// 3. Resident memory (VmRSS) of the main window idle.
// 4. One wheel step of the phones grid and of the sidebar's phone list: the UI thread's time on a
//    processor (/proc/PID/task/PID/schedstat, in nanoseconds) in a span after the step, less the
//    same span without one (by their medians over the steps), so that it holds the scroll, the
//    repaint and what they load.

#include "program_on_x.h"

#include "x_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <list>
#include <numeric>

namespace {

constexpr auto stepSpan = 250ms;
// The shell waits for the phones' first load, which takes long with thousands of them.
constexpr auto shellLimit = 600s;
// Where the sidebar's "Not in a group" row opens, in the window as it first shows.
constexpr QPoint ungroupedToggle(26, 546);
constexpr double idleTargetPercent = 1;
constexpr double stepTargetMs = 8;
constexpr double memoryTargetMb = 110;
constexpr double signInSlackTargetMs = 150;
constexpr int targetPhones = 1000;

// The process's CPU time in ms, all its threads, from /proc/PID/stat (user and system).
double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which is in brackets and may hold spaces: state first,
    // so utime and stime (the 14th and 15th fields) are the 12th and 13th here.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    static const double tick = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000 / tick;
}

// The time the process's main (UI) thread spent on a processor, in ns.
double uiThreadNs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    return stat.readAll().split(' ').first().toDouble();
}

// Runs the event loop for `span` without polling, so that this tool stays off the processors it
// measures.
void pause(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Wheel steps through the XTest extension: buttons 4 (up) and 5 (down), where the pointer is.
class Wheel {
public:
    explicit Wheel(const QString& display) : connection_(xcb_connect(qPrintable(display), nullptr)) {
        if (xcb_connection_has_error(connection_)) fail(QStringLiteral("no X connection for the wheel at ") + display);
    }
    ~Wheel() { xcb_disconnect(connection_); }
    Wheel(const Wheel&) = delete;
    Wheel& operator=(const Wheel&) = delete;

    void step(bool down) {
        const quint8 button = down ? 5 : 4;
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // A round trip, so that the server has taken both before the span starts.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
};

struct Steps {
    double medianMs = -1;  // a step's span less a span without one, by their medians: judged
    double meanMs = -1;    // the same by their means, which bursts of idle work sway
    double worstMs = -1;
    double quietMs = -1;   // the median span without a step: how much idle work each one carries
    int moved = 0;         // steps after which the window showed something else
    int count = 0;
};

// `count` wheel steps at `at` (on the screen), half of them down and then as many up, each in a
// span of its own after a span without one. The program's idle work comes in bursts that land in
// some spans and not others, so the medians are compared.
Steps wheelSteps(Road& road, Wheel& wheel, quint32 window, QPoint at, int count) {
    road.input().move(at);
    pause(1s);   // the hover under the pointer settles
    const qint64 pid = road.pid();
    QList<double> costs;
    QList<double> quiet;
    Steps steps;
    for (int i = 0; i < count; ++i) {
        const double still = uiThreadNs(pid);
        pause(stepSpan);
        quiet.append(uiThreadNs(pid) - still);
        const QImage before = road.input().pixelsOf(window);
        const double from = uiThreadNs(pid);
        wheel.step(i < (count + 1) / 2);
        pause(stepSpan);
        costs.append(uiThreadNs(pid) - from);
        steps.moved += differs(before, road.input().pixelsOf(window)) ? 1 : 0;
    }
    const auto mean = [](const QList<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0) / values.size(); };
    steps.count = count;
    steps.medianMs = (median(costs) - median(quiet)) / 1e6;
    steps.meanMs = (mean(costs) - mean(quiet)) / 1e6;
    steps.worstMs = (*std::max_element(costs.begin(), costs.end()) - median(quiet)) / 1e6;
    steps.quietMs = median(quiet) / 1e6;
    return steps;
}

struct Figures {
    int phones = 0;
    QList<double> signIns;   // ms, from the press of "Sign in" to the shell shown
    double settledAfterS = 0;
    double idlePercent = -1;
    double idleUiPercent = -1;
    double residentMb = -1;
    Steps grid;
    Steps sidebar;
};

// Waits until the program's CPU use over a second holds steady (within 2 points of the second
// before), at least 3 s after the shell and at most 60 s; the seconds waited.
double settle(qint64 pid) {
    QElapsedTimer since;
    since.start();
    double previous = -1;
    while (since.elapsed() < 60'000) {
        const double cpu = processCpuMs(pid);
        QElapsedTimer span;
        span.start();
        pause(1s);
        const double percent = (processCpuMs(pid) - cpu) * 100 / double(span.elapsed());
        if (since.elapsed() >= 3000 && previous >= 0 && std::abs(percent - previous) <= 2) break;
        previous = percent;
    }
    return since.elapsed() / 1000.0;
}

QString steps(const Steps& s) {
    return QStringLiteral("median %1 ms, mean %6 ms, worst %2 ms (%3 steps, %4 of them moved the view; %5 ms in a span without one)")
        .arg(s.medianMs, 0, 'f', 1)
        .arg(s.worstMs, 0, 'f', 1)
        .arg(s.count)
        .arg(s.moved)
        .arg(s.quietMs, 0, 'f', 1)
        .arg(s.meanMs, 0, 'f', 1);
}

struct Options {
    QList<int> counts{24, 1000, 5000};
    int runs = 3;
    int idleSeconds = 10;
    int stepCount = 30;
    QString pictures;
};

Figures measureFleet(const XvfbServer& server, const QString& registry, int phones, const Options& options) {
    const int runs = options.runs;
    const int idleSeconds = options.idleSeconds;
    const int stepCount = options.stepCount;
    Figures figures;
    figures.phones = phones;
    Road road(server.display(), registry);
    const auto keep = [&](quint32 window, const QString& what) {
        if (options.pictures.isEmpty()) return;
        road.input().pixelsOf(window).save(QStringLiteral("%1/%2-%3.png").arg(options.pictures).arg(phones).arg(what));
    };
    road.startStandin({QStringLiteral("--fleet"), QString::number(phones)});
    say(QStringLiteral("%1 phones:").arg(phones));

    // 1. Sign-in on a fresh home each run; the last run's program stays for the rest.
    std::list<QTemporaryDir> homes;
    MappedWindow window;
    for (int run = 0; run <= runs; ++run) {
        road.start(homes.emplace_back().path());
        window = road.window(false);
        road.until(window.id, formShows, "the sign-in form");
        const QRect button = goldButton(road.input().pixelsOf(window.id));
        if (const QString trouble = signInByKeyboard(road.input(), window.id, button, limit); !trouble.isEmpty()) fail(trouble);
        const double pressed = road.now();
        const double shown = road.until(window.id, shellShows, "the shell", shellLimit);
        if (run > 0 || runs == 0) figures.signIns.append(shown - pressed);
        if (run < runs) road.close(window.id);
    }
    say(QStringLiteral("    sign-in to the shell shown: ") + summary(figures.signIns));

    // 2. and 3. Idle, once the loads after the shell have settled.
    const qint64 pid = road.pid();
    figures.settledAfterS = settle(pid);
    const double cpu = processCpuMs(pid);
    const double ui = uiThreadNs(pid);
    QElapsedTimer span;
    span.start();
    pause(std::chrono::seconds(idleSeconds));
    const double elapsedMs = double(span.elapsed());
    figures.idlePercent = (processCpuMs(pid) - cpu) * 100 / elapsedMs;
    figures.idleUiPercent = (uiThreadNs(pid) - ui) / 1e6 * 100 / elapsedMs;
    figures.residentMb = residentMb(pid);
    say(QStringLiteral("    idle over %1 s, %2 s after the shell: %3 % of a processor (UI thread %4 %)")
            .arg(idleSeconds)
            .arg(figures.settledAfterS, 0, 'f', 0)
            .arg(figures.idlePercent, 0, 'f', 1)
            .arg(figures.idleUiPercent, 0, 'f', 1));
    say(QStringLiteral("    resident memory idle: %1 MB").arg(figures.residentMb, 0, 'f', 1));
    keep(window.id, QStringLiteral("idle"));

    // 4. Wheel steps: over the grid's middle, and over the sidebar's phone list.
    const QRect place = *road.input().placeOf(window.id);
    Wheel wheel(server.display());
    figures.grid = wheelSteps(road, wheel, window.id, place.topLeft() + QPoint(place.width() * 3 / 5, place.height() * 3 / 5), stepCount);
    say(QStringLiteral("    one wheel step of the grid, UI thread: ") + steps(figures.grid));
    keep(window.id, QStringLiteral("grid"));
    // The sidebar lists the phones in their groups: the ungrouped ones, nearly all, opened.
    road.input().click(place.topLeft() + ungroupedToggle);
    pause(2s);
    figures.sidebar = wheelSteps(road, wheel, window.id, place.topLeft() + QPoint(130, place.height() * 3 / 4), stepCount);
    say(QStringLiteral("    one wheel step of the sidebar's list, UI thread: ") + steps(figures.sidebar));
    keep(window.id, QStringLiteral("sidebar"));
    road.close(window.id);
    return figures;
}

const Figures* withPhones(const QList<Figures>& all, int phones) {
    for (const Figures& figures : all)
        if (figures.phones == phones) return &figures;
    return nullptr;
}

// Each figure against its target, as far as the counts run gave it.
void judge(const QList<Figures>& all) {
    say(QStringLiteral("targets:"));
    const Figures* few = withPhones(all, 24);
    for (const Figures& figures : all) {
        if (figures.phones < targetPhones) continue;
        const QString n = QString::number(figures.phones);
        if (few && !few->signIns.isEmpty() && !figures.signIns.isEmpty()) {
            const double slack = median(figures.signIns) - median(few->signIns);
            say(QStringLiteral("    sign-in to the shell with %1 phones: %2 ms after the shell with 24; target <= %3 ms: %4")
                    .arg(n)
                    .arg(slack, 0, 'f', 0)
                    .arg(signInSlackTargetMs, 0, 'f', 0)
                    .arg(verdict(slack <= signInSlackTargetMs)));
        }
        say(QStringLiteral("    idle with %1 phones: %2 % of a processor; target <= %3 %: %4")
                .arg(n)
                .arg(figures.idlePercent, 0, 'f', 1)
                .arg(idleTargetPercent, 0, 'f', 0)
                .arg(verdict(figures.idlePercent <= idleTargetPercent)));
        if (figures.phones != targetPhones) continue;
        for (const auto& [what, s] : {std::pair{QStringLiteral("grid"), figures.grid}, std::pair{QStringLiteral("sidebar's list"), figures.sidebar}}) {
            say(QStringLiteral("    one wheel step of the %1 with %2 phones: %3 ms; target <= %4 ms: %5")
                    .arg(what, n)
                    .arg(s.medianMs, 0, 'f', 1)
                    .arg(stepTargetMs, 0, 'f', 0)
                    .arg(verdict(s.medianMs <= stepTargetMs)));
        }
        say(QStringLiteral("    resident memory with %1 phones: %2 MB; target <= %3 MB: %4")
                .arg(n)
                .arg(figures.residentMb, 0, 'f', 1)
                .arg(memoryTargetMb, 0, 'f', 0)
                .arg(verdict(figures.residentMb <= memoryTargetMb)));
    }
    // Growth per phone: what each phone past 1,000 costs, against what each up to 1,000 did.
    const Figures* target = withPhones(all, targetPhones);
    const Figures* most = all.isEmpty() ? nullptr : &*std::max_element(all.begin(), all.end(), [](const Figures& a, const Figures& b) {
        return a.phones < b.phones;
    });
    if (few && target && most && most->phones > targetPhones) {
        const double upTo = (target->residentMb - few->residentMb) * 1024 / (targetPhones - few->phones);
        const double past = (most->residentMb - target->residentMb) * 1024 / (most->phones - targetPhones);
        say(QStringLiteral("    resident memory per phone: %1 KB from 24 to 1,000, %2 KB from 1,000 to %3; target: no more past 1,000: %4")
                .arg(upTo, 0, 'f', 1)
                .arg(past, 0, 'f', 1)
                .arg(most->phones)
                .arg(verdict(past <= upTo * 1.1)));
    }
}

void measure(const Options& options) {
    QTemporaryDir scratch;
    const QString registry = scratch.filePath(QStringLiteral("gst-registry.bin"));
    XvfbServer server;
    if (const QString problem = server.start(limit); !problem.isEmpty()) fail(problem);
    if (const QString problem = warmMediaRegistry(QStringLiteral(WARM_MEDIA_REGISTRY), registry, 240s); !problem.isEmpty()) fail(problem);
    say(QStringLiteral("machine: %1 processors, load %2").arg(QThread::idealThreadCount()).arg(loadAverage()));
    QList<Figures> all;
    for (const int phones : options.counts) all.append(measureFleet(server, registry, phones, options));
    judge(all);
    say(QStringLiteral("machine load at the end: ") + loadAverage());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    bool understood = args.size() % 2 == 1;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& value = args[i + 1];
        if (args[i] == u"--phones") {
            options.counts.clear();
            for (const QString& count : value.split(u',')) options.counts.append(count.toInt());
        } else if (args[i] == u"--runs") {
            options.runs = value.toInt();
        } else if (args[i] == u"--idle") {
            options.idleSeconds = value.toInt();
        } else if (args[i] == u"--steps") {
            options.stepCount = value.toInt();
        } else if (args[i] == u"--pictures") {
            options.pictures = value;
        } else {
            understood = false;
        }
    }
    try {
        if (!understood || options.runs < 0 || options.idleSeconds < 1 || options.stepCount < 2 ||
            std::ranges::any_of(options.counts, [](int n) { return n < 24; })) {
            fail(QStringLiteral("usage: fleet_scale [--phones 24,1000,5000] [--runs 3] [--idle 10] [--steps 30] [--pictures DIR]; "
                                "the demo seed holds 24 phones already"));
        }
        measure(options);
    } catch (const Failure& failure) {
        say(QStringLiteral("fleet_scale: ") + failure.why);
        return 1;
    }
    return 0;
}
