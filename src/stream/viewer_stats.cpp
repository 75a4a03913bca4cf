/*
 * Turns one interval's stream timing into what is reported and shown: a JSON object of figures, up
 * to three text lines, a short label and a log line. Apart from LatencySmoother, which keeps the
 * recent round trips, the functions hold no state and work from their arguments. Durations pass
 * through wholeMs() and rates through roundedFigure(), so the JSON and the lines agree on the
 * numbers. A missing figure becomes null in the JSON, while lines() leaves its part out.
 */
#include "stream/viewer_stats.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const QString joint = QStringLiteral(" · ");

QJsonValue msOrNull(const std::optional<StreamTiming::Duration>& duration) {
    return duration ? QJsonValue(ViewerStats::wholeMs(*duration)) : QJsonValue(QJsonValue::Null);
}

// Rates come from counters and may be anything a broken report gives: clamped before the
// conversion, which is undefined beyond the integer's range.
qint64 roundedFigure(double value) {
    // NaN has to be caught here, as the clamp would let it through to llround. Halves round away
    // from zero: 29.5 gives 30 and -2.5 gives -3.
    if (!std::isfinite(value)) return 0;
    return std::llround(std::clamp(value, -1e15, 1e15));
}

// Unlike roundedFigure() alone, this tells a NaN or infinite rate apart from a true 0: it goes out
// as null.
QJsonValue roundedOrNull(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? QJsonValue(roundedFigure(*value)) : QJsonValue(QJsonValue::Null);
}

// A negative number brings its own minus sign, so only the plus is added; 0 reads "+0".
QString signedNumber(qint64 value) { return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value); }

QString msText(const std::optional<StreamTiming::Duration>& duration) {
    return duration ? QString::number(ViewerStats::wholeMs(*duration)) : QStringLiteral("-");
}

}  // namespace

int LatencySmoother::add(qint64 nowMs, int ms) {
    samples_.append({nowMs, ms});
    // A sample exactly 10000 ms old stays, one of 10001 ms goes.
    samples_.removeIf([nowMs](const std::pair<qint64, int>& sample) { return nowMs - sample.first > windowMs; });
    QList<int> values;
    values.reserve(samples_.size());
    for (const auto& sample : std::as_const(samples_)) values.append(sample.second);
    // The newest sample is never more than 10 s old, so at least one is left.
    std::sort(values.begin(), values.end());
    // For 20, 24, 30 and 90 the index is 4 / 2 = 2, which gives 30: a single spike such as 90
    // hardly moves the result.
    return values.at(values.size() / 2);
}

namespace ViewerStats {

// The division cuts towards zero: a count of 1999 gives 1 and -1999 gives -1.
qint64 wholeMs(StreamTiming::Duration duration) { return duration.count() / 1000; }

QJsonObject clientStats(qint64 nowMs, const StreamTiming& timing, const std::optional<QString>& rttSource, int pillMs,
                        double movesPerSecond) {
    // The keys must match clientStatsKeys in the header, so a key added to one belongs in the
    // other too.
    return QJsonObject{
        {QStringLiteral("t"), nowMs},
        {QStringLiteral("rtt_ms"), msOrNull(timing.rtt())},
        {QStringLiteral("rtt_source"), rttSource.value_or(wsPing)},
        {QStringLiteral("pill_ms"), pillMs},
        {QStringLiteral("buf_ms"), msOrNull(timing.jitterBuffer())},
        {QStringLiteral("abuf_ms"), msOrNull(timing.audioBuffer())},
        {QStringLiteral("vtarget_ms"), msOrNull(timing.videoTarget())},
        {QStringLiteral("atarget_ms"), msOrNull(timing.audioTarget())},
        {QStringLiteral("dec_ms"), msOrNull(timing.decode())},
        {QStringLiteral("fps"), roundedOrNull(timing.fps())},
        {QStringLiteral("kbps"), roundedOrNull(timing.kbps())},
        {QStringLiteral("lost"), timing.lost()},
        {QStringLiteral("moves_per_s"), roundedFigure(movesPerSecond)},
        {QStringLiteral("path"), timing.path() ? QJsonValue(*timing.path()) : QJsonValue(QJsonValue::Null)},
    };
}

QStringList lines(const StatsLineInputs& in) {
    if (in.loading) return {connectingLine};
    // Before the first reading the pill's value stands in for the timing, as in "24 ms · H.264".
    if (!in.timing) return {QString::number(in.pillMs) + QStringLiteral(" ms") + joint + unknownPath};
    const StreamTiming& t = *in.timing;
    const auto ms = [](const StreamTiming::Duration& d) { return QString::number(wholeMs(d)); };

    QStringList first;
    if (const auto visible = t.visible()) first << QStringLiteral("~") + ms(*visible) + QStringLiteral(" ms");
    // The round trip and the path below are added unconditionally, so the first line is never
    // empty, unlike the second.
    first << QStringLiteral("rtt ") + QString::number(in.rawRttMs);
    if (t.jitterBuffer()) first << QStringLiteral("buf ") + ms(*t.jitterBuffer());
    if (t.decode()) first << QStringLiteral("dec ") + ms(*t.decode());
    if (t.audioBuffer()) first << QStringLiteral("abuf ") + ms(*t.audioBuffer());
    if (t.audioJitter()) first << QStringLiteral("ajit ") + ms(*t.audioJitter());
    if (t.avOffset()) first << QStringLiteral("a/v ") + signedNumber(wholeMs(*t.avOffset()));
    // The limit is tested before rounding: 4.9 is left out though it would round to 5, and -5.4
    // shows as "-5/min".
    if (t.avDrift() && std::isfinite(*t.avDrift()) && std::abs(*t.avDrift()) >= driftShown)
        first << QStringLiteral("drift ") + signedNumber(roundedFigure(*t.avDrift())) + QStringLiteral("/min");
    first << t.path().value_or(unknownPath);
    if (in.inputOpen && !*in.inputOpen) first << QStringLiteral("input: closed");
    if (in.multiTouch) first << QStringLiteral("multi-touch");
    if (in.staleMoves > 0) first << QString::number(in.staleMoves) + QStringLiteral(" stale");

    QStringList second;
    // With a diagnosis the received rate is marked "got", to stand apart from the "made" part that
    // follows.
    if (t.fps()) second << (in.diagnosis ? QStringLiteral("got ") : QString()) + QString::number(roundedFigure(*t.fps())) + QStringLiteral(" fps");
    if (in.diagnosis) second << QStringLiteral("made ") + in.diagnosis->label();
    if (t.kbps()) second << QString::number(roundedFigure(*t.kbps())) + QStringLiteral(" kbps");
    if (t.availableKbps()) second << QStringLiteral("of ") + QString::number(roundedFigure(*t.availableKbps()));
    if (in.movesPerSecond > 0) second << QString::number(roundedFigure(in.movesPerSecond)) + QStringLiteral(" moves/s");
    if (!in.videoShown) second << QStringLiteral("png frames");
    if (t.freezes() > 0) {
        const double seconds = double(wholeMs(t.frozenFor())) / 1000;
        second << QString::number(t.freezes()) + QStringLiteral(" froze ") + QString::number(seconds, 'f', 1) + u's';
    }
    if (t.keyframeRequests() > 0) second << QString::number(t.keyframeRequests()) + QStringLiteral(" keyframe");
    if (t.lost() > 0) second << QString::number(t.lost()) + QStringLiteral(" lost");

    QStringList all{first.join(joint)};
    if (!second.isEmpty()) all << second.join(joint);
    if (in.diagnosis && in.diagnosis->isNotable()) all << in.diagnosis->explanation();
    return all;
}

QString streamLabel(const QString& deviceCode, QSize frame, std::optional<double> fps) {
    QStringList items{deviceCode};
    if (frame.width() > 0 && frame.height() > 0)
        items << QString::number(frame.width()) + QChar(0x00D7) + QString::number(frame.height());
    // Tested after rounding: 0.4 becomes 0 and is left out, 0.5 shows as "1 FPS".
    if (fps && roundedFigure(*fps) > 0) items << QString::number(roundedFigure(*fps)) + QStringLiteral(" FPS");
    return items.join(joint);
}

std::optional<QString> syncLine(const StreamTiming& timing) {
    if (!timing.avOffset()) return std::nullopt;
    QString line = QStringLiteral("a/v ") + QString::number(wholeMs(*timing.avOffset())) + QStringLiteral(" ms");
    // The log line takes any finite drift; driftShown applies only in lines().
    if (timing.avDrift() && std::isfinite(*timing.avDrift()))
        line += QStringLiteral(", drift ") + QString::number(roundedFigure(*timing.avDrift())) + QStringLiteral(" ms/min");
    line += QStringLiteral(", buffers video ") + msText(timing.jitterBuffer()) + QStringLiteral(" ms / audio ") +
            msText(timing.audioBuffer()) + QStringLiteral(" ms, audio arrival jitter ") + msText(timing.audioJitter()) +
            QStringLiteral(" ms");
    return line;
}

// A greater enumerator counts as lower, so the result hangs on the enum's order; equal choices
// give false.
bool lower(StreamQualityChoice choice, StreamQualityChoice than) { return int(choice) > int(than); }

bool easedForConnection(const QString& reason) { return reason == u"loss" || reason == u"latency"; }

QString easedText(StreamQualityChoice choice) {
    return QStringLiteral("Picture eased to ") + choice.label() + QStringLiteral(" for your connection");
}

}  // namespace ViewerStats
