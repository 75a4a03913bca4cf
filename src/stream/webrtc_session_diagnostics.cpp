// WebRtcSession: SDP reading, statistics and the ICE diagnostics of the app log.
#include "stream/webrtc_session.h"

#include "stream/webrtc_peer.h"
#include "util/clock.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// toBool() yields false for a string, so a flag reported as the text "true" needs the second test.
// Any other string, a number or a missing value counts as false.
bool truthy(const QJsonValue& value) { return value.toBool() || value.toString() == "true"_L1; }

// A missing, null or structured value becomes "?". Numbers take Qt's default six significant
// digits: a port such as 50000 prints in full, but 1234567 would print as 1.23457e+06, so large
// counts need another conversion.
QString text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? u"true"_s : u"false"_s;
    return u"?"_s;
}

// Later reports replace earlier ones with the same id, and reports without an id share the empty
// key.
QHash<QString, QJsonObject> byId(const QList<QJsonObject>& reports) {
    QHash<QString, QJsonObject> index;
    for (const QJsonObject& report : reports) index.insert(report.value("id"_L1).toString(), report);
    return index;
}

}  // namespace

int WebRtcSession::countCandidates(const QString& sdp) {
    int count = 0;
    // Candidates of every m-line are added up, and one repeated under several m-lines counts each
    // time.
    for (const QString& line : sdpLines(sdp)) count += line.startsWith("a=candidate:"_L1) ? 1 : 0;
    return count;
}

// Both line endings are accepted. A text that ends in a line break yields a last empty string,
// which bundleRejected() relies on to put that final break back when it joins the lines.
QStringList WebRtcSession::sdpLines(const QString& sdp) { return sdp.split(QRegularExpression(u"\r?\n"_s)); }

namespace {

std::optional<QString> directionOf(const QString& line) {
    // The match is exact, so the caller trims the line first. The result drops the "a=" prefix.
    for (const char* direction : {"a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive"}) {
        if (line == QLatin1String(direction)) return line.mid(2);
    }
    return std::nullopt;
}

}  // namespace

bool WebRtcSession::answerHasAudio(const QString& sdp) {
    // A direction at session level holds for every line that names none of its own.
    QString sessionDirection = u"sendrecv"_s;
    // inMedia and inAudio sort each direction line: before the first m-line it is the session
    // default, inside the audio section it overrides that default, and inside another section it
    // is ignored.
    bool inMedia = false;
    bool inAudio = false;
    bool hasPort = false;
    std::optional<QString> audioDirection;
    for (const QString& line : sdpLines(sdp)) {
        if (line.startsWith("m="_L1)) {
            // Leaving at the m-line after the audio section keeps inAudio true for the test below
            // and stops a second audio line from replacing the first one's port and direction.
            if (inAudio) break;
            inMedia = true;
            inAudio = line.startsWith("m=audio "_L1);
            // "m=audio 9 ..." gives field 1 as 9, so the line has a port; "m=audio 0 ..." is a
            // rejected line. A missing field also converts to 0.
            hasPort = inAudio && line.split(u' ', Qt::SkipEmptyParts).value(1).toInt() != 0;
            continue;
        }
        const auto direction = directionOf(line.trimmed());
        if (!direction) continue;
        if (inAudio) audioDirection = direction;
        else if (!inMedia) sessionDirection = *direction;
    }
    if (!inAudio || !hasPort) return false;
    // With "a=inactive" at session level and no direction in the audio section, the result is
    // "inactive" and the answer counts as silent.
    const QString direction = audioDirection.value_or(sessionDirection);
    return direction == "sendrecv"_L1 || direction == "sendonly"_L1;
}

// Attributes are first gathered per m-line and judged only afterwards, because a line's
// "a=inactive", "a=bundle-only" or extension may come after its feedback lines.
QString WebRtcSession::congestionFeedback(const QString& sdp) {
    struct Section {
        QString kind;
        bool rejected = false;
        bool bundleOnly = false;
        bool inactive = false;
        // Holds the feedback without its payload type, in lower case: "a=rtcp-fb:96 nack pli" is
        // stored as "nack pli". Lookups are exact, so that entry alone does not report "nack".
        QSet<QString> feedback;
        bool transportCcExtension = false;
    };
    QList<Section> sections;
    for (const QString& raw : sdpLines(sdp)) {
        const QString line = raw.trimmed();
        if (line.startsWith("m="_L1)) {
            const QStringList fields = line.mid(2).split(u' ', Qt::SkipEmptyParts);
            Section section;
            section.kind = fields.value(0);
            section.rejected = fields.value(1) == "0"_L1;
            sections.append(section);
            continue;
        }
        // Attributes ahead of the first m-line belong to no section and are not counted.
        if (sections.isEmpty()) continue;
        Section& section = sections.last();
        if (line == "a=bundle-only"_L1) {
            section.bundleOnly = true;
        } else if (line == "a=inactive"_L1) {
            section.inactive = true;
        } else if (line.startsWith("a=rtcp-fb:"_L1)) {
            // "a=rtcp-fb:<payload type or *> <type> [<parameter>]"
            section.feedback.insert(line.section(u' ', 1, -1, QString::SectionSkipEmpty).simplified().toLower());
        } else if (line.startsWith("a=extmap:"_L1)) {
            // "a=extmap:<id>[/<direction>] <uri> [<attributes>]"
            if (line.section(u' ', 1, 1, QString::SectionSkipEmpty) == QLatin1String(WebRtcPeer::transportCcUri)) {
                section.transportCcExtension = true;
            }
        }
    }
    // One live line with both halves is enough to report transport-cc, while other lines may still
    // lack the extension. With video complete and also offering nack, and audio lacking the
    // extension, the text is "transport-cc+nack (transport-cc without its header extension:
    // audio)".
    bool transportCc = false;
    QStringList withoutExtension;
    QSet<QString> offered;
    for (const Section& section : std::as_const(sections)) {
        // A line turned down (port 0) or inactive carries nothing to give feedback on; an
        // offer's bundled lines keep port 0.
        if ((section.rejected && !section.bundleOnly) || section.inactive) continue;
        offered.unite(section.feedback);
        if (!section.feedback.contains(u"transport-cc"_s)) continue;
        if (section.transportCcExtension) transportCc = true;
        else withoutExtension.append(section.kind);
    }
    QStringList found;
    if (transportCc) found.append(u"transport-cc"_s);
    if (offered.contains(u"goog-remb"_s)) found.append(u"remb"_s);
    if (offered.contains(u"ccm fir"_s)) found.append(u"fir"_s);
    if (offered.contains(u"nack"_s)) found.append(u"nack"_s);
    QString text = found.isEmpty() ? u"NONE"_s : found.join(u'+');
    if (!withoutExtension.isEmpty()) text += u" (transport-cc without its header extension: %1)"_s.arg(withoutExtension.join(u", "_s));
    return text;
}

// Counting starts at -1, so the first m-line is 0 and session-level lines stay out of its section.
// An index past the last m-line gives an empty list.
QStringList WebRtcSession::streamIds(const QString& sdp, int mline) {
    int index = -1;
    QStringList section;
    for (const QString& line : sdpLines(sdp)) {
        if (line.startsWith("m="_L1)) ++index;
        if (index == mline) section.append(line);
    }
    return sectionStreamIds(section);
}

// Both forms give the first word after "msid:". "a=msid:s1 t1" and "a=ssrc:1234 msid:s1 t1" each
// yield "s1"; the track id is left out.
QStringList WebRtcSession::sectionStreamIds(const QStringList& section) {
    QStringList ids;
    for (const QString& line : section) {
        QString id;
        if (line.startsWith("a=msid:"_L1)) {
            id = line.mid(7).section(u' ', 0, 0).trimmed();
        } else if (line.startsWith("a=ssrc:"_L1) && line.section(u' ', 1, 1).startsWith("msid:"_L1)) {
            // The source-level form, which webrtcbin writes.
            id = line.section(u' ', 1, 1).mid(5).trimmed();
        } else {
            continue;
        }
        // A track with several sources repeats its stream on each source line, so an id is kept
        // once, at its first appearance.
        if (!id.isEmpty() && id != "-"_L1 && !ids.contains(id)) ids.append(id);
    }
    return ids;
}

// webrtcbin fails ICE when an answer leaves a rejected m-line out of the BUNDLE group, as
// browser-stack peers do when they send no video; listing it again keeps the transport whole.
QString WebRtcSession::bundleRejected(const QString& sdp) {
    // sdpLines() drops the line endings, so the style must be picked beforehand. A single CRLF
    // makes the whole result use CRLF.
    const QString separator = sdp.contains("\r\n"_L1) ? u"\r\n"_s : u"\n"_s;
    QStringList lines = sdpLines(sdp);
    QStringList mids;       // in m-line order
    QStringList rejected;
    bool inRejected = false;
    // The mids are collected in a pass of their own because the group line stands at session
    // level, ahead of the m-lines it refers to.
    for (const QString& line : lines) {
        // The flag lasts until the next m-line, so it still describes the right section when that
        // section's "a=mid:" line arrives.
        if (line.startsWith("m="_L1)) inRejected = line.split(u' ', Qt::SkipEmptyParts).value(1) == "0"_L1;
        if (!line.startsWith("a=mid:"_L1)) continue;
        mids.append(line.mid(6).trimmed());
        if (inRejected) rejected.append(mids.last());
    }
    // Back in m-line order, so the group keeps the transport it was offered with.
    for (QString& line : lines) {
        if (!line.startsWith("a=group:BUNDLE"_L1) || rejected.isEmpty()) continue;
        const QStringList listed = line.mid(14).split(u' ', Qt::SkipEmptyParts);
        QStringList group;
        for (const QString& mid : mids) {
            // With mids 0, 1 and 2, where 1 is rejected and the group lists "0 2", the group
            // becomes "0 1 2". A mid that is neither listed nor rejected stays out.
            if (listed.contains(mid) || rejected.contains(mid)) group.append(mid);
        }
        line = "a=group:BUNDLE "_L1 + group.join(u' ');
    }
    return lines.join(separator);
}

// The transport's own choice comes first. Only when no transport names a pair present in the
// reports does the search fall back to the first succeeded pair marked nominated or selected.
std::optional<QJsonObject> WebRtcSession::selectedPair(const QList<QJsonObject>& reports) {
    const auto index = byId(reports);
    for (const QJsonObject& report : reports) {
        if (report.value("type"_L1) != "transport"_L1) continue;
        const QJsonValue id = report.value("selectedCandidatePairId"_L1);
        if (id.isString() && index.contains(id.toString())) return index.value(id.toString());
    }
    for (const QJsonObject& report : reports) {
        if (report.value("type"_L1) != "candidate-pair"_L1 || report.value("state"_L1) != "succeeded"_L1) continue;
        if (truthy(report.value("nominated"_L1)) || report.value("selected"_L1).toBool()) return report;
    }
    return std::nullopt;
}

QCoro::Task<QList<QJsonObject>> WebRtcSession::statsReports() {
    if (!peer_ || disposed_) throw WebRtcSessionError("no peer connection");
    co_return co_await peer_->stats();
}

void WebRtcSession::iceLog(const QString& line) const {
    // Before the stopwatch exists the line is stamped +0 ms.
    const qint64 ms = stopwatch_ ? stopwatch_->elapsed() : 0;
    qInfo().noquote() << u"webrtc[ice] +%1 ms: %2"_s.arg(ms).arg(line);
}

// Writes candidate type, network type and IP version, then address, port and protocol. An id
// absent from the index gives an empty object, so its fields read "?" and the version reads v4,
// which only means that the address has no colon.
QString WebRtcSession::side(const QHash<QString, QJsonObject>& index, const QString& id) const {
    const QJsonObject candidate = index.value(id);
    const QJsonValue address = candidate.contains("address"_L1) ? candidate.value("address"_L1) : candidate.value("ip"_L1);
    const QString addressText = text(address);
    return u"%1/%2/%3 %4:%5/%6"_s.arg(text(candidate.value("candidateType"_L1)), text(candidate.value("networkType"_L1)),
                                     addressText.contains(u':') ? u"v6"_s : u"v4"_s, addressText, text(candidate.value("port"_L1)),
                                     text(candidate.value("protocol"_L1)));
}

QCoro::Task<> WebRtcSession::watchChecks() {
    // The session can be destroyed during either wait below. The guard is therefore tested before
    // members are touched again, and it stands first in the loop condition for the return from the
    // sleep.
    QPointer guard(this);
    const qint64 started = clock_.nowMs();
    const qint64 limitMs = std::chrono::milliseconds(checkWatchLimit).count();
    while (guard && !disposed_ && !iceConnectedOnce_ && peer_ && clock_.nowMs() - started < limitMs) {
        QList<QJsonObject> reports;
        try {
            reports = co_await peer_->stats();
        } catch (...) {
            // A failed reading ends the watch quietly; it is not retried.
            co_return;
        }
        if (!guard || disposed_) co_return;
        const auto index = byId(reports);
        for (const QJsonObject& pair : reports) {
            const QString id = pair.value("id"_L1).toString();
            if (pair.value("type"_L1) != "candidate-pair"_L1 || firstCheckMs_.contains(id) || pair.value("requestsSent"_L1).toDouble() <= 0) continue;
            // This is the time the check was noticed, not sent: it can lag by about one watch
            // period plus the time the statistics took.
            firstCheckMs_.insert(id, stopwatch_ ? stopwatch_->elapsed() : 0);
            // Only the log lines are capped. Later pairs are still recorded, because logPairs()
            // needs their times to place the winning pair.
            if (firstCheckMs_.size() <= loggedFirstChecks) {
                iceLog(u"first check: %1 -> %2"_s.arg(side(index, pair.value("localCandidateId"_L1).toString()),
                                                      side(index, pair.value("remoteCandidateId"_L1).toString())));
            }
        }
        co_await clock_.sleep(checkWatchPeriod);
    }
}

QCoro::Task<> WebRtcSession::logPairs() {
    QPointer guard(this);
    if (!peer_) co_return;
    QList<QJsonObject> reports;
    try {
        reports = co_await peer_->stats();
    } catch (const std::exception& error) {
        if (guard) qInfo().noquote() << u"webrtc[ice]: no pair stats (%1)"_s.arg(QString::fromUtf8(error.what()));
        co_return;
    }
    if (!guard) co_return;
    const auto index = byId(reports);
    const auto selected = selectedPair(reports);
    const QString selectedId = selected ? selected->value("id"_L1).toString() : QString();
    if (selected && firstCheckMs_.contains(selectedId)) {
        const qint64 at = firstCheckMs_.value(selectedId);
        int earlier = 0;
        // Pairs with an equal time do not count as earlier. For times 250, 260 and 500, a winner
        // at 500 has two before it and a winner at 250 has none.
        for (const qint64 ms : firstCheckMs_) earlier += ms < at ? 1 : 0;
        iceLog(u"winning pair first checked at +%1 ms, after %2 other pair(s)"_s.arg(at).arg(earlier));
    }
    for (const QJsonObject& pair : reports) {
        if (pair.value("type"_L1) != "candidate-pair"_L1) continue;
        const QString id = pair.value("id"_L1).toString();
        // The empty test keeps a pair without an id from passing as selected when no pair was
        // chosen.
        const bool isSelected = id == selectedId && !selectedId.isEmpty();
        // Pairs that never sent a check are left out, except the selected one. A pair whose report
        // lacks the count is still listed, with 0 requests.
        if (pair.value("requestsSent"_L1).isDouble() && pair.value("requestsSent"_L1).toDouble() == 0 && !isSelected) continue;
        const QJsonValue rtt = pair.value("currentRoundTripTime"_L1);
        // The multi-argument form fills all places in one pass, so a percent sign within a
        // reported value, such as an IPv6 zone, is not taken for a placeholder.
        iceLog(u"pair %1%2 -> %3 %4 nominated=%5 requests=%6 responses=%7 rtt=%8"_s.arg(
            isSelected ? u"(selected) "_s : QString(), side(index, pair.value("localCandidateId"_L1).toString()),
            side(index, pair.value("remoteCandidateId"_L1).toString()), text(pair.value("state"_L1)), text(pair.value("nominated"_L1)),
            QString::number(qRound64(pair.value("requestsSent"_L1).toDouble())),
            QString::number(qRound64(pair.value("responsesReceived"_L1).toDouble())), rtt.isDouble() ? text(rtt) : u"?"_s));
    }
}
