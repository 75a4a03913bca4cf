// Timings of the main road, as a user meets it: the real program under an X server of its own,
// against the stand-in on the built-in port, read back from the X server. A measuring tool run
// by hand, never a test.
//
//   build/bench/main_road_timing [--runs 15] [--opens 5] [--rounds 5] [--seconds 10]
//
// 1. Cold start on the X server, from process start: a fresh home each run (its first painted
//    frame, the splash, and then the sign-in form, its gold "Sign in" button showing), then a
//    stored session (its first painted frame, and the shell, its gold "New phone" button showing
//    in the toolbar); one warm-up run each, not counted.
// 2. A click on "Work phone" to its first picture in the phone window, with the times at which
//    the program said what it reached, and its own "viewer[open]: picture after …". The first
//    open (not counted) makes the home one that has opened a phone window: from then on the
//    program keeps a spare phone-window process, and each counted open waits for one to be ready
//    first (at most 20 s) and says whether its window was the spare's.
// 3. Resident memory: the main window signed in after 10 s idle, the spare process waiting,
//    the phone window streaming.
// 4. Glass to glass: the phone window and the bare GStreamer receiver (tools/latency's, in a plain
//    window of the same picture size, put through shared memory as Qt puts ours) in turns, the
//    order alternating by round, each read back from the X server the same way.

#include "program_on_x.h"

#include "bare_on_x.h"
#include "bare_receiver.h"
#include "x_server.h"

#include "records/api_stream_session.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Past a stream's first key frame and its encoder's start, which are no part of glass to glass.
constexpr auto settle = 2s;
constexpr double startTargetMs = 500;
constexpr double pictureTargetMs = 600;       // the median
constexpr double pictureGreatestMs = 800;
constexpr double glassMeanTarget = 1.05;       // ours / bare, of the means
constexpr double glassMedianTarget = 1.10;     // and of the medians
constexpr double mainMemoryMb = 120;
constexpr double spareMemoryMb = 60;
constexpr double streamingMemoryMb = 180;

// "target N MB: met" for a resident size.
QString memoryVerdict(double mb, double target) {
    return QStringLiteral("target %1 MB: %2").arg(target, 0, 'f', 0).arg(verdict(mb >= 0 && mb <= target));
}

// The figure a start-up target is judged on, with its verdict.
QString judged(const QList<double>& values) {
    if (values.isEmpty()) return summary(values);
    return summary(values) + QStringLiteral("; target %1 ms on this one: %2").arg(startTargetMs, 0, 'f', 0).arg(verdict(median(values) <= startTargetMs));
}

// Resident memory of a process with its parts, in MB: "R MB (anonymous A MB, proportional P MB)".
// Most of a phone window's resident pages are libraries that the main window and other phone
// windows map too; the proportional set shares those out.
QString memoryOf(qint64 pid) {
    const auto field = [](const QByteArray& text, const QByteArray& name) {
        for (const QByteArray& line : text.split('\n')) {
            if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').first().toDouble() / 1024;
        }
        return -1.0;
    };
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    const QByteArray statusText = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    const QByteArray rollupText = rollup.open(QIODevice::ReadOnly) ? rollup.readAll() : QByteArray();
    return QStringLiteral("%1 MB (anonymous %2 MB, proportional %3 MB)")
        .arg(field(statusText, "VmRSS:"), 0, 'f', 1)
        .arg(field(statusText, "RssAnon:"), 0, 'f', 1)
        .arg(field(rollupText, "Pss:"), 0, 'f', 1);
}

// "ours / bare: median …, 95th percentile …, mean … (targets …: …)"; the verdict is on the
// means and the medians.
QString ratios(const StampAges& ours, const StampAges& bare) {
    if (ours.ages.isEmpty() || bare.ages.isEmpty() || bare.median() <= 0 || bare.percentile95() <= 0) {
        return QStringLiteral("ours / bare: no ratio (a side read no stamps)");
    }
    const double medians = ours.median() / bare.median();
    const double p95s = ours.percentile95() / bare.percentile95();
    const double means = ours.mean() / bare.mean();
    return QStringLiteral("ours / bare: median %1, 95th percentile %2, mean %3 (targets: mean <= %4, median <= %5: %6)")
        .arg(medians, 0, 'f', 2)
        .arg(p95s, 0, 'f', 2)
        .arg(means, 0, 'f', 2)
        .arg(glassMeanTarget, 0, 'f', 2)
        .arg(glassMedianTarget, 0, 'f', 2)
        .arg(verdict(means <= glassMeanTarget && medians <= glassMedianTarget));
}

// "round by round, ours / bare: median a to b, 95th percentile c to d": how far one round's
// verdict may stray from the pooled one.
QString spread(const QList<double>& medians, const QList<double>& p95s) {
    if (medians.isEmpty()) return QStringLiteral("round by round, ours / bare: no ratios");
    const auto [medianLeast, medianMost] = std::minmax_element(medians.begin(), medians.end());
    const auto [p95Least, p95Most] = std::minmax_element(p95s.begin(), p95s.end());
    return QStringLiteral("round by round, ours / bare: median %1 to %2, 95th percentile %3 to %4 (%5 rounds)")
        .arg(*medianLeast, 0, 'f', 2)
        .arg(*medianMost, 0, 'f', 2)
        .arg(*p95Least, 0, 'f', 2)
        .arg(*p95Most, 0, 'f', 2)
        .arg(medians.size());
}

// What the program says on the way from a click to the phone's picture, in that order.
struct Milestone {
    QString label;
    QString said;
};
const Milestone milestones[] = {
    {QStringLiteral("process start"), QStringLiteral("viewer window: started")},
    {QStringLiteral("handoff"), QStringLiteral("viewer boot: handoff for")},
    {QStringLiteral("account loaded"), QStringLiteral("viewer boot: account loaded")},
    {QStringLiteral("window ready"), QStringLiteral(" is up")},
    {QStringLiteral("session"), QStringLiteral("viewer[session]")},
    {QStringLiteral("dial"), QStringLiteral("viewer[dial]")},
    {QStringLiteral("answer"), QStringLiteral("answer received")},
    {QStringLiteral("first frame"), QStringLiteral("video is rendering (via first")},
    {QStringLiteral("picture"), QStringLiteral("viewer[open]: picture after")},
};


void measure(int runs, int opens, int rounds, int seconds) {
    QTemporaryDir scratch;
    const QString registry = scratch.filePath(QStringLiteral("gst-registry.bin"));
    XvfbServer server;
    if (const QString problem = server.start(limit); !problem.isEmpty()) fail(problem);
    if (const QString problem = warmMediaRegistry(QStringLiteral(WARM_MEDIA_REGISTRY), registry, 240s); !problem.isEmpty()) fail(problem);
    // The bare receiver runs in this process, on the registry the program uses.
    qputenv("GST_REGISTRY", registry.toLocal8Bit());
    gst_init(nullptr, nullptr);
    say(QStringLiteral("machine: %1 processors, load %2").arg(QThread::idealThreadCount()).arg(loadAverage()));

    Road road(server.display(), registry);
    road.startStandin();

    // 1a. A fresh home each run: the signed-out screen.
    QList<double> painted;
    QList<double> form;
    for (int run = 0; run <= runs; ++run) {
        QTemporaryDir home;
        road.start(home.path());
        const MappedWindow window = road.window(false);
        const double first = road.until(window.id, [](const QImage& image) { return !flat(image); }, "a painted frame");
        const double shown = road.until(window.id, formShows, "the sign-in form");
        if (run > 0) {
            painted.append(first);
            form.append(shown);
        }
        road.close(window.id);
    }
    // The splash keeps its minimum time before the form by design: the target is judged on the
    // first painted frame of the signed-out screen.
    say(QStringLiteral("signed-out start, first painted frame (the splash): ") + judged(painted));
    say(QStringLiteral("signed-out start, sign-in form shown after the splash: ") + summary(form));

    // 1b. A stored session: signed in once, then started again on the same home.
    QTemporaryDir home;
    road.start(home.path());
    {
        const MappedWindow window = road.window(false);
        road.until(window.id, formShows, "the sign-in form");
        const QRect button = goldButton(road.input().pixelsOf(window.id));
        if (const QString trouble = signInByKeyboard(road.input(), window.id, button, limit); !trouble.isEmpty()) fail(trouble);
        road.until(window.id, shellShows, "the shell");
        road.close(window.id);
    }
    QList<double> shellPainted;
    QList<double> shell;
    for (int run = 0; run <= runs; ++run) {
        road.start(home.path());
        const MappedWindow window = road.window(false);
        const double first = road.until(window.id, [](const QImage& image) { return !flat(image); }, "a painted frame");
        const double shown = road.until(window.id, shellShows, "the shell");
        if (run > 0) {
            shellPainted.append(first);
            shell.append(shown);
        }
        road.close(window.id);
    }
    // A first frame may be the window's background before the shell: the target is judged on
    // the shell shown.
    say(QStringLiteral("stored-session start, first painted frame: ") + summary(shellPainted));
    say(QStringLiteral("stored-session start, shell shown: ") + judged(shell));

    // 2. and 3. The main window signed in, idle, then phones opened from it.
    road.start(home.path());
    const MappedWindow window = road.window(false);
    road.until(window.id, shellShows, "the shell");
    test::waitUntil([] { return false; }, 10s);
    const double idleMb = residentMb(road.pid());
    say(QStringLiteral("RSS of the main window signed in, after 10 s idle: %1 MB; %2").arg(idleMb, 0, 'f', 1).arg(memoryVerdict(idleMb, mainMemoryMb)));

    XInput& input = road.input();
    const QRect place = *input.placeOf(window.id);
    input.focus(window.id);
    input.click(place.topLeft() + QPoint(512, 54));
    input.type(QStringLiteral("Work phone"));
    QRect tile;
    road.until(
        window.id,
        [&](const QImage& image) {
            tile = pictureWithin(image, QRect(0, image.height() * 7 / 10, image.width() * 2 / 5, image.height()));
            return tile.width() > 60 && tile.height() > 60;
        },
        "the phone's tile");
    // In the picture's upper part: the buttons its lower part shows while the pointer rests on
    // it would take a click there once a wait for the spare has given them time to show.
    const QPoint target = place.topLeft() + QPoint(tile.center().x(), tile.top() + 30);
    input.move(target);

    // The first open shows the getting-started tour over the picture: skipped, and not counted.
    QList<double> pictures;
    QList<double> withSpare;
    QList<double> withoutSpare;
    for (int open = -1; open < opens; ++open) {
        const qint64 spare = open < 0 ? 0 : road.readySpare(20s);
        const qsizetype from = road.said().size();
        const double clicked = road.now();
        input.move(target - QPoint(0, 20));
        input.click(target);
        const MappedWindow phone = road.window(true);
        const double mapped = road.now();
        if (open < 0) {
            // Skipped whenever it shows, until the picture shows without it.
            road.until(
                phone.id,
                [&](const QImage& image) {
                    if (const auto skip = tourSkip(image)) {
                        input.click(input.placeOf(phone.id)->topLeft() + *skip);
                        return false;
                    }
                    return recentPicture(image).has_value();
                },
                "the phone's picture without the tour");
            road.closePhone(phone.id);
            // The program keeps a spare process from now on: its memory while it waits.
            if (const qint64 spare = road.readySpare(20s)) {
                say(QStringLiteral("RSS of the spare phone-window process, waiting: %1; %2; main window meanwhile %3")
                        .arg(memoryOf(spare), memoryVerdict(residentMb(spare), spareMemoryMb), memoryOf(road.pid())));
            } else {
                say(QStringLiteral("no spare phone-window process was ready within 20 s of the first open"));
            }
            continue;
        }
        const double picture = road.until(phone.id, [](const QImage& image) { return recentPicture(image).has_value(); }, "the phone's picture");
        pictures.append(picture - clicked);
        const bool fromSpare = spare != 0 && road.ownerOf(phone.id) == spare;
        (fromSpare ? withSpare : withoutSpare).append(picture - clicked);
        say(QStringLiteral("open %1 (%2): click to picture on the X server %3 ms (window mapped at %4 ms)")
                .arg(open + 1)
                .arg(fromSpare ? QStringLiteral("the spare process's window") : QStringLiteral("no spare: a process started for it"))
                .arg(picture - clicked, 0, 'f', 0)
                .arg(mapped - clicked, 0, 'f', 0));
        // Where the time went, as the program told it (times when its lines reached this tool).
        for (qsizetype i = from; i < road.said().size(); ++i) {
            const auto& [at, line] = road.said()[i];
            for (const Milestone& milestone : milestones) {
                if (line.contains(milestone.said)) {
                    say(QStringLiteral("    +%1 ms  %2  %3").arg(at - clicked, 5, 'f', 0).arg(milestone.label, -14).arg(line));
                    break;
                }
            }
        }
        road.closePhone(phone.id);
    }
    say(QStringLiteral("    of which the spare process's windows: ") + summary(withSpare));
    say(QStringLiteral("    of which processes started for them: ") + summary(withoutSpare));
    say(QStringLiteral("click on the phone to its first picture: ") + summary(pictures) +
        QStringLiteral("; target median %1 ms, greatest %2 ms: %3")
            .arg(pictureTargetMs, 0, 'f', 0)
            .arg(pictureGreatestMs, 0, 'f', 0)
            .arg(verdict(!pictures.isEmpty() && median(pictures) <= pictureTargetMs &&
                         *std::max_element(pictures.begin(), pictures.end()) <= pictureGreatestMs)));

    // 4. Glass to glass: the phone window and the bare receiver in turns, so that a change of the
    // machine's load meets both; the bare receiver's window shows the picture at the size the
    // phone window showed it, and both are read back from this X server the same way.
    QNetworkAccessManager network;
    const QUrl service(QStringLiteral("http://127.0.0.1:%1").arg(servicePort));
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(seconds));
    const auto drain = [] { QCoreApplication::processEvents(); };
    StampAges oursAll;
    StampAges bareAll;
    // Clicked where the opens above clicked it, in its picture's upper part: clear of the buttons
    // its lower part shows while the pointer rests on it (after the bare receiver's window went
    // they have had time to show, and a click near the bottom lands on one of them instead of
    // opening the phone). The tile is not looked for again: it now shows the phone's last screen,
    // which may hold no colour to find it by.
    const QPoint upper = place.topLeft() + QPoint(tile.center().x(), tile.top() + 30);
    // The size the phone window shows the picture at, for the bare receiver's window.
    QSize pictureSize;
    const auto readOurs = [&](int round) {
        input.move(upper - QPoint(0, 20));
        input.click(upper);
        const MappedWindow phone = road.window(true);
        road.until(
            phone.id,
            [&](const QImage& image) {
                const auto found = recentPicture(image);
                if (found) pictureSize = found->size();
                return found.has_value();
            },
            "the phone's picture");
        test::waitUntil([] { return false; }, settle);
        const StampAges ours = readStampAges(input, phone.id, span, drain);
        if (round == 1) {
            const double streamingMb = residentMb(road.ownerOf(phone.id));
            say(QStringLiteral("RSS of the phone window streaming, %1 s after its first picture: %2 MB (main window %3 MB); %4")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(settle + span).count())
                    .arg(streamingMb, 0, 'f', 1)
                    .arg(residentMb(road.pid()), 0, 'f', 1)
                    .arg(memoryVerdict(streamingMb, streamingMemoryMb)));
        }
        road.closePhone(phone.id);
        return ours;
    };
    const auto readBare = [&] {
        const ApiStreamSession stream = openDemoSession(network, service);
        if (stream.ticket().isEmpty()) fail(QStringLiteral("the stand-in opened no stream session for the bare receiver"));
        BareOnX bare = measureBareOnX(server.display(), stream, pictureSize, settle, span);
        if (!bare.problem.isEmpty()) fail(bare.problem);
        return bare;
    };
    QList<double> medianRatios;
    QList<double> p95Ratios;
    QList<double> showCosts;
    bool sharedMemory = false;
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds read ours first, even rounds the bare receiver first (at the size ours showed
        // in the round before), so that a drift within a round meets both sides alike.
        const bool oursFirst = round % 2 == 1;
        StampAges ours;
        BareOnX bare;
        if (oursFirst) {
            ours = readOurs(round);
            bare = readBare();
        } else {
            bare = readBare();
            ours = readOurs(round);
        }

        say(QStringLiteral("glass to glass, round %1, %2 first (picture %3 x %4):")
                .arg(round)
                .arg(oursFirst ? QStringLiteral("ours") : QStringLiteral("bare"))
                .arg(pictureSize.width())
                .arg(pictureSize.height()));
        say(QStringLiteral("    ours, the phone window: ") + ours.summary(span));
        say(QStringLiteral("    bare receiver:          ") + bare.read.summary(span));
        say(QStringLiteral("    bare receiver's ") + bare.showCostSummary());
        say(QStringLiteral("    ") + ratios(ours, bare.read));
        if (!ours.ages.isEmpty() && bare.read.median() > 0 && bare.read.percentile95() > 0) {
            medianRatios.append(ours.median() / bare.read.median());
            p95Ratios.append(ours.percentile95() / bare.read.percentile95());
        }
        oursAll.ages += ours.ages;
        oursAll.reads += ours.reads;
        bareAll.ages += bare.read.ages;
        bareAll.reads += bare.read.reads;
        showCosts += bare.showCosts;
        sharedMemory = bare.sharedMemory;
    }
    say(QStringLiteral("glass to glass, all %1 rounds:").arg(rounds));
    say(QStringLiteral("    ours, the phone window: ") + oursAll.summary(span * rounds));
    say(QStringLiteral("    bare receiver:          ") + bareAll.summary(span * rounds));
    say(QStringLiteral("    bare receiver's ") + BareOnX{{}, showCosts, sharedMemory, {}}.showCostSummary());
    say(QStringLiteral("    ") + ratios(oursAll, bareAll));
    say(QStringLiteral("    ") + spread(medianRatios, p95Ratios));
    say(QStringLiteral("machine load at the end: ") + loadAverage());
    road.close(window.id);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 15;
    int opens = 5;
    int rounds = 5;
    int seconds = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs") runs = args[i + 1].toInt();
        else if (args[i] == u"--opens") opens = args[i + 1].toInt();
        else if (args[i] == u"--rounds") rounds = args[i + 1].toInt();
        else if (args[i] == u"--seconds") seconds = args[i + 1].toInt();
    }
    try {
        if (runs < 0 || opens < 1 || rounds < 1 || seconds < 1) {
            fail(QStringLiteral("--runs takes a number from 0 up; --opens, --rounds and --seconds from 1 up"));
        }
        measure(runs, opens, rounds, seconds);
    } catch (const Failure& failure) {
        say(QStringLiteral("main_road_timing: ") + failure.why);
        return 1;
    }
    return 0;
}
