#include "stream_gateway.h"

#include "reply.h"
#include "request.h"
#include "router.h"
#include "test_phone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

Refusal invalid(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

}  // namespace

StreamGateway::StreamGateway(TicketCheck check, QObject* parent) : QObject(parent), check_(std::move(check)) {}

void StreamGateway::accept(std::unique_ptr<QWebSocket> owned) {
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // Refused sockets and those from before a reset are not listed.
        if (const auto place = openConnections_.constFind(socket); place != openConnections_.cend()) {
            QJsonObject entry = connections_[*place].toObject();
            entry.insert("open", false);
            connections_[*place] = entry;
            openConnections_.erase(place);
        }
        sessions_.remove(socket);
        delete phones_.take(socket);
        socket->deleteLater();
    });
    const QString ticket = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    const auto session = ticket.isEmpty() ? std::nullopt : check_(ticket);
    if (!session || refusals_ > 0) {
        if (session) --refusals_;
        socket->close(QWebSocketProtocol::CloseCode(4401), QStringLiteral("ticket refused"));
        return;
    }
    sessions_.insert(socket, *session);
    openConnections_.insert(socket, connections_.size());
    connections_.append(QJsonObject{{"session", *session}, {"open", true}});
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    for (const QString& greeting : std::as_const(greetings_)) socket->sendTextMessage(greeting);
}

void StreamGateway::onText(QWebSocket* socket, const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value("type").toString();
    const QJsonObject payload = frame.value("payload").toObject();
    if (type != u"ping") messages_.append(QJsonObject{{"type", type}, {"payload", payload}});
    if (type == u"offer") offers_.append(payload.value("sdp").toString());
    if (type == u"offer" && phones_.contains(socket)) {
        phones_.value(socket)->offer(payload.value("sdp").toString());
        return;
    }
    if (type == u"offer" && answerOffers_) {
        auto* phone = new TestPhone(phoneOptions_, [this, socket](const QString& kind, const QJsonObject& body) { sendTo(socket, kind, body); }, this);
        phones_.insert(socket, phone);
        feedback_.append(phone->feedback());
        arrivals_.append(phone->arrivals());
        connect(phone, &TestPhone::input, this, [this](const QString& input) { onInput(input); });
        phone->offer(payload.value("sdp").toString());
        return;
    }
    if (type == u"ice") {
        if (TestPhone* phone = phones_.value(socket)) phone->remoteCandidate(payload);
        return;
    }
    if (type == u"keyboard_sync" || type == u"clipboard_get") {
        onControl(socket, type, payload);
        return;
    }
    if (type != u"ping" || !answerPings_) return;
    // "t" goes back exactly as it came, whatever its form.
    const QJsonValue sent = frame.value("payload").toObject().value("t");
    socket->sendTextMessage(compact({{"type", "pong"}, {"payload", QJsonObject{{"t", sent}}}}));
}

void StreamGateway::onControl(QWebSocket* socket, const QString& type, const QJsonObject& payload) {
    if (type == u"keyboard_sync") {
        if (keyboardSync_) sendTo(socket, QStringLiteral("keyboard_sync_ok"), {{"enabled", payload.value("enabled").toBool(true)}});
        else sendTo(socket, QStringLiteral("unknown_type"), {{"type", type}});
        return;
    }
    if (clipboardFailures_ > 0) {
        --clipboardFailures_;
        sendTo(socket, QStringLiteral("error"), {{"code", "clipboard_failed"}, {"message", "The clipboard is not available"}});
        return;
    }
    sendTo(socket, QStringLiteral("clipboard"), {{"text", clipboard_}});
}

// Android's copy (278) and cut (277) keys: the selection, when there is one, becomes the
// clipboard; a cut leaves nothing selected.
void StreamGateway::onInput(const QString& text) {
    inputs_.append(text);
    const QJsonObject body = QJsonDocument::fromJson(text.toUtf8()).object();
    if (body.value("type").toString() != u"key" || selection_.isEmpty()) return;
    const QString key = body.value("key").toString();
    if (key != u"278" && key != u"277") return;
    clipboard_ = selection_;
    if (key == u"277") selection_.clear();
}

void StreamGateway::reset() {
    for (QWebSocket* socket : sockets({})) socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("service reset"));
    answerPings_ = true;
    greetings_.clear();
    phoneOptions_ = {};
    answerOffers_ = true;
    refusals_ = 0;
    feedback_.clear();
    arrivals_.clear();
    inputs_.clear();
    offers_.clear();
    messages_ = {};
    connections_ = {};
    openConnections_.clear();
    clipboard_.clear();
    selection_.clear();
    clipboardFailures_ = 0;
    keyboardSync_ = true;
}

void StreamGateway::sendTo(QWebSocket* socket, const QString& type, const QJsonObject& payload) {
    if (sessions_.contains(socket)) socket->sendTextMessage(compact({{"type", type}, {"payload", payload}}));
}

QList<QWebSocket*> StreamGateway::sockets(const QString& sessionId) const {
    QList<QWebSocket*> found;
    for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it) {
        if (sessionId.isEmpty() || it.value() == sessionId) found.append(it.key());
    }
    return found;
}

void StreamGateway::addControlRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/__standin/gateway/pings", Access::open, [this](Request& r) { return pings(r); });
    router.add("POST", "/__standin/gateway/send", Access::open, [this](Request& r) { return send(r); });
    router.add("POST", "/__standin/gateway/close", Access::open, [this](Request& r) { return close(r); });
    router.add("POST", "/__standin/gateway/phone", Access::open, [this](Request& r) { return phone(r); });
    router.add("GET", "/__standin/gateway/inputs", Access::open, [this](Request& r) { return inputs(r); });
    router.add("GET", "/__standin/gateway/feedback", Access::open, [this](Request& r) { return feedback(r); });
    router.add("POST", "/__standin/gateway/refuse", Access::open, [this](Request& r) { return refuse(r); });
    router.add("POST", "/__standin/gateway/clipboard", Access::open, [this](Request& r) { return clipboard(r); });
    router.add("GET", "/__standin/gateway/connections", Access::open, [this](Request& r) { return connections(r); });
}

// The sockets admitted since the last reset, oldest first: the stream session each joined, and
// whether it is still open (false once either side closed it or the connection dropped).
Reply StreamGateway::connections(const Request&) { return Reply::json({{"connections", connections_}}); }

// {"text", "selection", "failures": n, "keyboardSync": bool}, each optional: the phone's
// clipboard and selected text, how many clipboard reads to refuse next, and whether the phone
// knows "keyboard_sync".
Reply StreamGateway::clipboard(const Request& request) {
    const QJsonValue failures = request.json.value("failures");
    if (!failures.isUndefined() && (!failures.isDouble() || failures.toDouble() < 0 || failures.toDouble() > 1000 ||
                                    failures.toDouble() != std::floor(failures.toDouble())))
        throw invalid(QStringLiteral("\"failures\" must be a whole number from 0 to 1000."));
    const QJsonValue sync = request.json.value("keyboardSync");
    if (!sync.isUndefined() && !sync.isBool()) throw invalid(QStringLiteral("\"keyboardSync\" must be true or false."));
    const auto text = request.optionalText("text");
    const auto selection = request.optionalText("selection");
    if (text) clipboard_ = *text;
    if (selection) selection_ = *selection;
    if (failures.isDouble()) clipboardFailures_ = failures.toInt();
    if (sync.isBool()) keyboardSync_ = sync.toBool();
    return Reply::json({{"text", clipboard_}, {"selection", selection_}, {"failures", clipboardFailures_}, {"keyboardSync", keyboardSync_}});
}

// {"times": n}: the next n dials with a good ticket are closed with 4401, as a spent ticket is.
Reply StreamGateway::refuse(const Request& request) {
    const QJsonValue times = request.json.value("times");
    const double number = times.toDouble(-1);
    if (!times.isDouble() || number < 0 || number > 1000 || number != std::floor(number))
        throw invalid(QStringLiteral("\"times\" must be a whole number from 0 to 1000."));
    refusals_ = int(number);
    return Reply::json({{"refusing", refusals_}});
}

// {"answer": bool}: whether pings get their pong.
Reply StreamGateway::pings(const Request& request) {
    const QJsonValue answer = request.json.value("answer");
    if (!answer.isBool()) throw invalid(QStringLiteral("\"answer\" must be true or false."));
    answerPings_ = answer.toBool();
    return Reply::json({{"answer", answerPings_}});
}

// {"message": object} or {"raw": text}, optionally to one "session": sent as one text frame.
// With {"on_connect": true} it is sent instead to every socket admitted from now on, as soon as
// it is admitted (before any answer to its offer), until the next reset.
Reply StreamGateway::send(const Request& request) {
    QString text;
    if (request.json.value("message").isObject()) {
        text = compact(request.json.value("message").toObject());
    } else if (const auto raw = request.optionalText("raw")) {
        text = *raw;
    } else {
        throw invalid(QStringLiteral("Send a \"message\" object or a \"raw\" text."));
    }
    const QJsonValue onConnect = request.json.value("on_connect");
    if (!onConnect.isUndefined() && !onConnect.isBool()) throw invalid(QStringLiteral("\"on_connect\" must be true or false."));
    if (onConnect.toBool()) {
        greetings_.append(text);
        return Reply::json({{"on_connect", static_cast<int>(greetings_.size())}});
    }
    const auto targets = sockets(request.optionalText("session").value_or(QString()));
    for (QWebSocket* socket : targets) socket->sendTextMessage(text);
    return Reply::json({{"delivered", static_cast<int>(targets.size())}});
}

// {"code": 1000-4999, "reason": text}, optionally for one "session".
Reply StreamGateway::close(const Request& request) {
    const QJsonValue code = request.json.value("code");
    const double number = code.toDouble(0);
    if (!code.isDouble() || number < 1000 || number > 4999 || number != std::floor(number)) {
        throw invalid(QStringLiteral("\"code\" must be a whole number from 1000 to 4999."));
    }
    const QString reason = request.optionalText("reason").value_or(QString());
    // Collected first: a close can end a socket, which takes it out of the table.
    QList<QPointer<QWebSocket>> targets;
    for (QWebSocket* socket : sockets(request.optionalText("session").value_or(QString()))) targets.append(socket);
    for (const auto& socket : targets) {
        if (socket) socket->close(QWebSocketProtocol::CloseCode(static_cast<int>(number)), reason);
    }
    return Reply::json({{"closed", static_cast<int>(targets.size())}});
}

namespace {

using Audio = TestPhone::Audio;

const std::pair<Audio, const char*> audioNames[] = {{Audio::on, "on"}, {Audio::off, "off"}, {Audio::inactive, "inactive"}, {Audio::late, "late"}};

QString audioName(Audio audio) {
    for (const auto& [value, name] : audioNames) {
        if (value == audio) return QString::fromLatin1(name);
    }
    return {};
}

}  // namespace

// {"media": "video" | "png", "answer": bool, "frames": n, "switchSsrc": bool, "audio": "on" | "off" |
// "inactive" | "late", "streamless": bool, "transportCc": bool, "holdRenegotiations": bool}: how the
// phones of later offers answer; a field left out keeps its setting. "frames" (PNG only) makes a phone send exactly n frames, the first as
// its channel opens; "switchSsrc" makes its video go on under a second SSRC after its first
// packets; "audio" makes it answer with a sound track but never send sound ("off"), answer the
// audio line "a=inactive", or start the sound 2 s after the picture ("late"); "streamless" sends
// the tracks without a stream; "transportCc" numbers the packets for transport-wide feedback
// when the offer asks for it; "holdRenegotiations" leaves a viewer's later offers (its microphone
// or camera) unanswered, also at the phones already open, until it is turned off.
Reply StreamGateway::phone(const Request& request) {
    TestPhone::Options options = phoneOptions_;
    const QString media = request.optionalText("media").value_or(options.pngFrames ? QStringLiteral("png") : QStringLiteral("video"));
    if (media != u"video" && media != u"png") throw invalid(QStringLiteral("\"media\" must be \"video\" or \"png\"."));
    options.pngFrames = media == u"png";
    const QJsonValue answer = request.json.value("answer");
    if (!answer.isUndefined() && !answer.isBool()) throw invalid(QStringLiteral("\"answer\" must be true or false."));
    const QJsonValue frames = request.json.value("frames");
    if (!frames.isUndefined() && (!frames.isDouble() || frames.toDouble() < 0 || frames.toDouble() != std::floor(frames.toDouble()))) {
        throw invalid(QStringLiteral("\"frames\" must be a whole number from 0."));
    }
    if (frames.isDouble()) options.pngFrameCount = frames.toInt();
    const std::pair<const char*, bool*> flags[] = {
        {"switchSsrc", &options.switchVideoSsrc}, {"streamless", &options.streamless}, {"transportCc", &options.transportCc},
        {"holdRenegotiations", &options.holdRenegotiations}};
    for (const auto& [key, target] : flags) {
        const QJsonValue value = request.json.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isBool()) throw invalid(QStringLiteral("\"%1\" must be true or false.").arg(QLatin1String(key)));
        if (value.isBool()) *target = value.toBool();
    }
    if (const auto audio = request.optionalText("audio")) {
        const auto named = std::find_if(std::begin(audioNames), std::end(audioNames), [&](const auto& entry) { return *audio == QLatin1String(entry.second); });
        if (named == std::end(audioNames)) throw invalid(QStringLiteral("\"audio\" must be \"on\", \"off\", \"inactive\" or \"late\"."));
        options.audio = named->first;
    }
    phoneOptions_ = options;
    if (answer.isBool()) answerOffers_ = answer.toBool();
    // Phones already talking take the hold too; lifting it answers what they held.
    for (TestPhone* phone : std::as_const(phones_)) phone->holdRenegotiations(options.holdRenegotiations);
    return Reply::json({{"media", media},
                        {"answer", answerOffers_},
                        {"frames", options.pngFrameCount},
                        {"switchSsrc", options.switchVideoSsrc},
                        {"audio", audioName(options.audio)},
                        {"streamless", options.streamless},
                        {"transportCc", options.transportCc},
                        {"holdRenegotiations", options.holdRenegotiations}});
}

// The RTCP feedback each phone received from its viewer, one entry per phone since the last
// reset, oldest first: packets of any kind, transport-wide congestion control, NACK, PLI,
// FIR and REMB.
Reply StreamGateway::feedback(const Request&) {
    QJsonArray phones;
    for (const auto& counts : std::as_const(feedback_)) phones.append(counts->json());
    return Reply::json({{"phones", phones}});
}

// The texts the phones received on their "input" channels, the offers, and every message the
// viewers sent on the gateway but pings, since the last reset; "arrived" counts the RTP packets of
// each kind that the phones received from the viewers' microphones and cameras.
Reply StreamGateway::inputs(const Request&) {
    int audio = 0;
    int video = 0;
    for (const auto& counts : std::as_const(arrivals_)) {
        audio += counts->audio;
        video += counts->video;
    }
    return Reply::json({{"inputs", QJsonArray::fromStringList(inputs_)},
                        {"arrived", QJsonObject{{"audio", audio}, {"video", video}}},
                        {"offers", QJsonArray::fromStringList(offers_)},
                        {"messages", messages_}});
}
