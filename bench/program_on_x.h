#pragma once

// The real program under an X server of its own against the stand-in on the built-in port, read
// back from the X server: shared by the timings run by hand (main_road_timing, fleet_scale). Each
// of them is one source file, so this header holds definitions.

#include "screen_reading.h"
#include "x_input.h"
#include "x_window_watch.h"

#include "support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

inline const QString program = QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud");
inline const QString standinBinary = QStringLiteral(ORVANE_BINARY_DIR "/tools/standin/standin");
inline constexpr quint16 servicePort = 8787;
inline constexpr auto limit = 60s;

inline void say(const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Thrown to the top, so that the program, the stand-in and the X server all end on the way.
struct Failure {
    QString why;
};

[[noreturn]] inline void fail(const QString& why) { throw Failure{why}; }

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline QString summary(const QList<double>& values) {
    if (values.isEmpty()) return QStringLiteral("no runs counted");
    return QStringLiteral("median %1 ms (min %2, max %3, %4 runs)")
        .arg(median(values), 0, 'f', 0)
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', 0)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 0)
        .arg(values.size());
}

inline QString verdict(bool met) { return met ? QStringLiteral("met") : QStringLiteral("MISSED"); }

// Resident memory of a process in MB, from /proc.
inline double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// The load averages over 1, 5 and 15 minutes: other work on the machine shows in every figure.
inline QString loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(u' ', 0, 2) : QString();
}

class Road {
public:
    Road(const QString& display, const QString& registry) : display_(display), registry_(registry), watch_(display), input_(display) {
        if (!watch_.connected() || !input_.usable()) fail(QStringLiteral("no X server with XTest at ") + display);
    }

    ~Road() {
        // Ended before the members its output handler writes to go: a QProcess destroyed while
        // its program runs kills it and may still hand over the last output meanwhile.
        if (client_) {
            client_->disconnect();
            client_->kill();
            client_->waitForFinished();
            client_.reset();
        }
        stopStandin();
    }

    // The stand-in on the built-in port with the demo seed, and `more` of its options.
    void startStandin(const QStringList& more = {}) {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, servicePort)) fail(QStringLiteral("port 8787 is taken"));
        }
        standin_ = std::make_unique<QProcess>();
        standin_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin_->start(standinBinary, QStringList{QStringLiteral("--port"), QString::number(servicePort), QStringLiteral("--seed"),
                                        QStringLiteral(DEMO_SEED), QStringLiteral("--control"), QStringLiteral("--wall-clock"),
                                        QStringLiteral("--state"), folder_.filePath(QStringLiteral("standin-state.json")),
                                        QStringLiteral("--exit-with-stdin")} + more);
        if (!test::waitUntil([&] { return standin_->canReadLine() || standin_->state() == QProcess::NotRunning; }, limit) ||
            !standin_->readLine().startsWith("listening on")) {
            fail(QStringLiteral("the stand-in did not start"));
        }
    }

    void stopStandin() {
        if (!standin_) return;
        standin_->closeWriteChannel();
        if (!standin_->waitForFinished(10000)) standin_->kill();
        standin_->waitForFinished();
        standin_.reset();
    }

    // Starts the program on `home`; times are read from just before the start.
    void start(const QString& home) {
        said_.clear();
        client_ = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("GST_REGISTRY"), registry_);
        env.insert(QStringLiteral("GST_DEBUG"), QStringLiteral("0"));
        client_->setProcessEnvironment(env);
        client_->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(client_.get(), &QProcess::readyReadStandardError, [this] {
            const double at = clock_.nsecsElapsed() / 1e6;
            buffer_ += client_->readAllStandardError();
            qsizetype end = 0;
            while ((end = buffer_.indexOf('\n')) >= 0) {
                said_.append({at, QString::fromUtf8(buffer_.left(end))});
                buffer_.remove(0, end + 1);
            }
        });
        clock_.start();
        client_->start(program, QStringList{});
        if (!client_->waitForStarted()) fail(QStringLiteral("the program did not start"));
    }

    double now() const { return clock_.nsecsElapsed() / 1e6; }

    // The first window of the program (or of a process it started), once mapped.
    MappedWindow window(bool child) {
        std::optional<MappedWindow> found;
        const qint64 pid = client_->processId();
        test::waitUntil(
            [&] {
                if (child) {
                    for (const qint64 id : childrenOf(pid)) {
                        if (found) break;
                        found = watch_.mappedBy(id);
                        if (found) owners_[found->id] = id;
                    }
                } else if (!found) {
                    found = watch_.mappedBy(pid);
                }
                return found.has_value();
            },
            limit);
        if (!found) {
            for (const auto& [at, line] : std::as_const(said_)) say(QString::number(at, 'f', 0) + u' ' + line);
            fail(QStringLiteral("no window mapped (program %1, exit %2)").arg(client_->state()).arg(client_->exitCode()));
        }
        return *found;
    }

    // Waits for a frame of the window that `shows`; the time it was read.
    template <typename Shows>
    double until(quint32 window, Shows shows, const char* what, std::chrono::milliseconds within = limit) {
        double at = -1;
        test::waitUntil(
            [&] {
                const QImage image = input_.pixelsOf(window);
                if (image.isNull() || !shows(image)) return false;
                // The read that first showed it: the wait checks once more after it held.
                if (at < 0) at = now();
                return true;
            },
            within);
        if (at < 0) {
            for (const auto& [when, line] : std::as_const(said_)) say(QString::number(when, 'f', 0) + u' ' + line);
            fail(QStringLiteral("never showed ") + QLatin1String(what));
        }
        return at;
    }

    // Asks a window to close, as a window manager does.
    void ask(quint32 window) { watch_.sendDeleteWindow(window); }

    // The process of a phone window, 0 when unknown.
    qint64 ownerOf(quint32 window) const { return owners_.value(window); }

    // Asks a phone window to close and waits for its process to end and be reaped: until then
    // the program still counts the window as open, and a click on its phone only focuses it.
    void closePhone(quint32 window) {
        ask(window);
        const qint64 process = ownerOf(window);
        if (!test::waitUntil([&] { return !childrenOf(pid()).contains(process); }, limit)) {
            fail(QStringLiteral("a phone window's process outlived its window"));
        }
    }

    // A spare phone-window process of the program that has said it is ready for a phone and
    // has none yet, waited for at most `within`; 0 when there is none.
    qint64 readySpare(std::chrono::milliseconds within) {
        qint64 spare = 0;
        test::waitUntil(
            [&] {
                for (const qint64 id : childrenOf(client_->processId())) {
                    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(id));
                    if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains("--spare")) continue;
                    if (owners_.key(id) != 0 || ended(id)) continue;
                    const QString ready = QStringLiteral("viewer spare: %1 ready for a phone").arg(id);
                    if (std::ranges::any_of(said_, [&](const auto& line) { return line.second.contains(ready); })) spare = id;
                }
                return spare != 0;
            },
            within);
        return spare;
    }

    // Gone, or a zombie not reaped yet.
    static bool ended(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return pid <= 0 || !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }

    // Closes the program's window and waits for the program to end.
    void close(quint32 window) {
        watch_.sendDeleteWindow(window);
        if (!test::waitUntil([&] { return client_->state() == QProcess::NotRunning; }, limit)) fail(QStringLiteral("did not close"));
    }

    qint64 pid() const { return client_->processId(); }
    XInput& input() { return input_; }
    const QList<QPair<double, QString>>& said() const { return said_; }

private:
    QString display_;
    QString registry_;
    XWindowWatch watch_;
    XInput input_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> standin_;
    std::unique_ptr<QProcess> client_;
    QElapsedTimer clock_;
    QByteArray buffer_;
    QList<QPair<double, QString>> said_;
    QHash<quint32, qint64> owners_;   // phone windows' processes
};

// The shell: the toolbar's gold "New phone" button filling the top right corner's gold (chips
// there show only gold text).
inline bool shellShows(const QImage& image) {
    int gold = 0;
    for (int y = 0; y < std::min(90, image.height()); ++y) {
        for (int x = image.width() * 2 / 3; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            gold += qRed(p) > 180 && qGreen(p) > 140 && qBlue(p) < 140 && qRed(p) - qBlue(p) > 70 ? 1 : 0;
        }
    }
    return gold > 1500;
}

inline bool formShows(const QImage& image) { return goldButton(image).height() > 20; }
