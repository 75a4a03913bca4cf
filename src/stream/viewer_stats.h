#pragma once

#include "models/preference_choices.h"
#include "stream/frame_diagnosis.h"
#include "stream/stream_timing.h"

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The median of the round trips of the last 10 s, which the latency pill shows.
class LatencySmoother {
public:
    static constexpr qint64 windowMs = 10000;

    // Takes a sample of `ms` at `nowMs`, drops the ones more than 10 s older and gives the
    // median: the upper one of an even count.
    int add(qint64 nowMs, int ms);
    void clear() { samples_.clear(); }
    qsizetype size() const { return samples_.size(); }

private:
    QList<std::pair<qint64, int>> samples_;   // (time, ms), oldest first
};

// What the statistics lines show besides the interval's timing.
struct StatsLineInputs {
    bool loading = false;
    const StreamTiming* timing = nullptr;    // none before the first reading of an attempt
    int pillMs = 24;
    int rawRttMs = 24;
    std::optional<bool> inputOpen;           // none without a session
    bool multiTouch = false;
    int staleMoves = 0;                      // touch moves a backed-up input channel dropped
    std::optional<FrameDiagnosis> diagnosis; // the phone's own figures, with the rate received
    double movesPerSecond = 0;
    bool videoShown = false;
};

// The viewer's statistics: the figures reported to the gateway, the lines over the picture,
// the tray's stream label and the quality rules. Durations show in whole milliseconds, cut
// rather than rounded.
namespace ViewerStats {

inline const QString wsPing = QStringLiteral("ws ping");
inline const QString connectingLine = QStringLiteral("connecting…");
inline const QString unknownPath = QStringLiteral("H.264");
// Drift smaller than this (ms per minute) is noise and not shown.
inline constexpr double driftShown = 5;

qint64 wholeMs(StreamTiming::Duration duration);

// The "client_stats" figures of one interval, all 14 keys, a missing figure as null.
QJsonObject clientStats(qint64 nowMs, const StreamTiming& timing, const std::optional<QString>& rttSource, int pillMs,
                        double movesPerSecond);
inline const QStringList clientStatsKeys = {
    QStringLiteral("t"),          QStringLiteral("rtt_ms"), QStringLiteral("rtt_source"), QStringLiteral("pill_ms"),
    QStringLiteral("buf_ms"),     QStringLiteral("abuf_ms"), QStringLiteral("vtarget_ms"), QStringLiteral("atarget_ms"),
    QStringLiteral("dec_ms"),     QStringLiteral("fps"),     QStringLiteral("kbps"),       QStringLiteral("lost"),
    QStringLiteral("moves_per_s"), QStringLiteral("path")};

QStringList lines(const StatsLineInputs& in);
// "US-1001 · 720×1280 · 30 FPS"; the size only when both sides are above 0, the rate only
// when it rounds above 0.
QString streamLabel(const QString& deviceCode, QSize frame, std::optional<double> fps);
// The audio/video sync log line's text after "viewer[audio]: "; none without an offset.
std::optional<QString> syncLine(const StreamTiming& timing);

// Later in the order automatic, high, balanced, data saver.
bool lower(StreamQualityChoice choice, StreamQualityChoice than);
// Only a loss of packets or a slow link eases the picture in a way worth telling.
bool easedForConnection(const QString& reason);
QString easedText(StreamQualityChoice choice);

}  // namespace ViewerStats
