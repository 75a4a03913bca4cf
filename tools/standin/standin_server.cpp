#include "standin_server.h"

#include "request.h"
#include "websocket_handshake.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QFile>
#include <QSaveFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

Refusal unauthorized() { return Refusal{401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again.")}; }

// Writes a reply in one of three forms: a stream, a whole body with its length, or a body whose
// end is the closing of the connection. Only a 200 is streamed; with any other status a reply that
// has a stream goes out with its ordinary body.
void send(QHttpServerResponder& responder, const Reply& reply) {
    if (reply.stream && reply.status == 200) {
        std::unique_ptr<QIODevice> body = reply.stream();
        // The transfer reads it as the socket drains and lets go of it when done.
        body->setParent(responder.socket());
        // write() takes a raw pointer, and the device belongs to the socket by now, so the
        // unique_ptr must let go of it.
        responder.write(body.release(), reply.contentType);
        return;
    }
    // HTTP allows no body with 204 and 304, so these get neither a content type nor a length,
    // whatever the framing says.
    const bool bodyless = reply.status == 204 || reply.status == 304;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    for (const auto& [name, value] : reply.headers) responder.writeHeader(name, value);
    if (!bodyless) {
        responder.writeHeader("content-type", reply.contentType);
        // Only the unannounced framing leaves the length out. A reply cut short still announces
        // its full size: of 1001 bytes it sends 500, and the client can tell that the rest is
        // missing.
        if (reply.framing == Reply::Framing::unannounced) responder.writeHeader("connection", "close");
        else responder.writeHeader("content-length", QByteArray::number(reply.body.size()));
    }
    if (bodyless || reply.framing == Reply::Framing::whole) {
        responder.writeBody(bodyless ? QByteArray() : reply.body);
        return;
    }
    // The end of the body is the end of the connection, early or not.
    responder.writeBody(reply.framing == Reply::Framing::cutShort ? reply.body.left(reply.body.size() / 2) : reply.body);
    // disconnectFromHost() lets buffered data go out before it closes, unlike the abort() that
    // serve() uses to lose an answer.
    QTcpSocket* socket = responder.socket();
    socket->flush();
    socket->disconnectFromHost();
}

// Answered and closed at once: the request may be on its way to Qt's websocket server,
// which would drop it without a word, or be a plain request the client waits on.
void refuseHandshake(QHttpServerResponder&& responder, const QString& fault) {
    Reply reply = Reply::error(Refusal{400, QStringLiteral("invalid_handshake"), fault});
    reply.headers.append({QByteArray("connection"), QByteArray("close")});
    send(responder, reply);
    QTcpSocket* socket = responder.socket();
    socket->flush();
    socket->disconnectFromHost();
}

}  // namespace

// Members are built in the order the header declares them, so a part may take a reference only to
// parts declared above it. One that needs a later part, as many need the hub, gets a lambda that
// reaches it through `this`; that lambda must not be called before construction is done. The clock
// is manual only with control on and wallClock off.
StandinServer::StandinServer(Seed seed, bool control, bool wallClock, QObject* parent)
    : QObject(parent),
      seed_(std::move(seed)),
      clock_(control && !wallClock),
      tokens_(clock_, settings_),
      accounts_(tokens_, clock_),
      google_(clock_, accounts_),
      federated_(accounts_, google_, clock_),
      notifications_(clock_, [this](const QString& accountId, const QJsonObject& event) { hub_.publish(accountId, event); }),
      logins_(tokens_, clock_),
      phones_(clock_, settings_, catalogue_,
              [this](const QString& accountId, const QJsonObject& event) { hub_.publish(accountId, event); }),
      payments_(clock_, catalogue_, [this](const QString& accountId) -> qint64& { return phones_.walletOf(accountId); },
                [this] { return phones_.cardPayments(); }),
      support_(clock_, settings_, [this](const QString& accountId, const QJsonObject& event) { hub_.publish(accountId, event); }),
      streams_(clock_, settings_, catalogue_, phones_),
      hub_(clock_, [this](const QString& token) { return tokens_.check(token); }),
      metrics_(clock_, phones_, streams_,
               [this](const QString& accountId, const QJsonObject& event) { hub_.publish(accountId, event); }),
      gateway_([this](const QString& ticket) { return streams_.admit(ticket); }) {
    // These hooks join parts that the constructor arguments do not, such as phones_, which is
    // built before payments_ but asks it for coupon quotes.
    tokens_.onRevoked = [this](const QString& sessionId) {
        hub_.closeSession(sessionId, 4401, QStringLiteral("session revoked"));
    };
    catalogue_.cardPaymentsOn = [this] { return phones_.cardPayments(); };
    phones_.couponQuote = [this](const QString& code, const QString& planId, const QString& termId) {
        return payments_.couponQuote(code, planId, termId);
    };
    payments_.onReceipt = [this](const QString& accountId, const QJsonObject& receipt) { invoices_.add(accountId, receipt); };
    // True for the phone's owner and for the account it is shared with. An unknown id gives the
    // same false as a phone of somebody else.
    support_.knowsPhone = [this](const QString& accountId, const QString& id) {
        const Phone* phone = phones_.find(id);
        return phone && (phone->ownerId == accountId || phone->sharedWith == accountId);
    };
    support_.knowsInvoice = [this](const QString& accountId, const QString& id) { return invoices_.has(accountId, id); };
    accounts_.onDeleted = [this](const QString& accountId) { return phones_.dropAccount(accountId); };
    accounts_.addRoutes(service_);
    google_.addRoutes(service_);
    federated_.addRoutes(service_);
    accountSettings_.addRoutes(service_);
    logins_.addRoutes(service_);
    catalogue_.addRoutes(service_);
    phones_.addRoutes(service_);
    files_.addRoutes(service_);
    payments_.addRoutes(service_);
    invoices_.addRoutes(service_);
    streams_.addRoutes(service_);
    releases_.addRoutes(service_);
    content_.addRoutes(service_);
    notifications_.addRoutes(service_);
    support_.addRoutes(service_);

    // With control off, control_ stays null and controlRoutes_ empty, and serve() hands
    // "/__standin/" paths to the service routes like any other path.
    if (control) {
        Control::Hooks hooks;
        hooks.reset = [this](std::optional<qint64> atMs) { reset(atMs); };
        hooks.advance = [this](qint64 ms) { return clock_.advance(ms); };
        hooks.now = [this] { return clock_.nowIso(); };
        hooks.configure = [this](const QJsonObject& settings) { return configure(settings); };
        // An empty name comes back empty, while a name that matches no account throws.
        hooks.resolveAccount = [this](const QString& account) {
            if (account.isEmpty()) return QString();
            const Account* found = accounts_.find(account);
            if (!found) throw Refusal{400, QStringLiteral("unknown_account"), QStringLiteral("No such account.")};
            return found->id;
        };
        hooks.ownerOf = [this](const QString& phoneId) {
            const Phone* phone = phones_.find(phoneId);
            return phone ? phone->ownerId : QString();
        };
        hooks.push = [this](const QString& accountId, const QJsonObject& event) { return hub_.publish(accountId, event); };
        hooks.closeRealtime = [this](const QString& accountId, int code, const QString& reason) {
            return hub_.close(accountId, code, reason);
        };
        hooks.rawRealtime = [this](const QString& accountId, const QJsonArray& frames, bool onEveryConnect) {
            QList<RealtimeHub::RawFrame> raw;
            for (const QJsonValue& value : frames) {
                const QJsonObject frame = value.toObject();
                // A "binary" key decides the kind of frame, even when "text" is there too. An
                // array element that is not an object reads as an empty one and becomes an empty
                // text frame.
                if (frame.contains("binary")) {
                    raw.append({true, QByteArray::fromBase64(frame.value("binary").toString().toLatin1())});
                } else {
                    raw.append({false, frame.value("text").toString().toUtf8()});
                }
            }
            return hub_.sendRaw(accountId, raw, onEveryConnect);
        };
        hooks.refuseRealtime = [this](const QString& reason, int times) { hub_.refuseNextFrameSockets(reason, times); };
        control_ = std::make_unique<Control>(std::move(hooks));
        control_->addRoutes(controlRoutes_);
        accounts_.addControlRoutes(controlRoutes_);
        gateway_.addControlRoutes(controlRoutes_);
        releases_.addControlRoutes(controlRoutes_);
        content_.addControlRoutes(controlRoutes_);
        google_.addControlRoutes(controlRoutes_);
        catalogue_.addControlRoutes(controlRoutes_);
        phones_.addControlRoutes(controlRoutes_);
        files_.addControlRoutes(controlRoutes_);
        payments_.addControlRoutes(controlRoutes_);
        invoices_.addControlRoutes(controlRoutes_, accounts_);
        support_.addControlRoutes(controlRoutes_, accounts_);
    }

    // Qt 6.4 upgrades a websocket request only when a route takes it, so the realtime channel
    // and the gateway have one each; a plain request to either path is served like any other.
    for (const QString& path : {QStringLiteral("/v1"), QStringLiteral("/v1/connect")}) {
        http_.route(path, [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (!asksForWebSocket(request)) return serve(request, std::move(responder));
            // The responder is moved from only when there is a fault. With a sound handshake
            // nothing may be written here, since Qt's upgrade answer has to be the first thing on
            // the socket.
            if (const auto fault = handshakeFault(request)) refuseHandshake(std::move(responder), *fault);
            // A sound handshake is upgraded by Qt once this returns.
        });
    }
    http_.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) { serve(request, std::move(responder)); });
    connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &StandinServer::onWebSocket);
    // Comes last because it needs every part in place, control_ included; it is also what loads
    // the seed for the first time.
    reset();
}

// The gateway's address can be set only after binding, as port 0 lets the system choose: asked for
// 0 and given 50123, the URL ends in 50123. When listening fails the URL stays as it was.
quint16 StandinServer::listen(quint16 port) {
    const quint16 bound = http_.listen(QHostAddress::LocalHost, port);
    // Clients join "/v1/connect?ticket=…" to this address.
    if (bound) streams_.setGatewayUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bound));
    return bound;
}

// The order matters. The clock goes first, so that no timer from before runs against the new data.
// Settings are back in place before the parts load, accounts_ loads before the parts that are
// handed it, and metrics_ starts once the phones are there.
void StandinServer::reset(std::optional<qint64> atMs) {
    clock_.restart(atMs);
    serving_ = 0;
    // Setting the count to zero is not enough: an answer still waiting on a wall-clock delay would
    // later bring it to -1. With the epoch raised, that answer leaves the count alone.
    ++servingEpoch_;
    hub_.reset();
    gateway_.reset();
    settings_ = seed_.settings;
    tokens_.clear();
    streams_.clear();
    catalogue_.load(seed_);
    accounts_.load(seed_);
    google_.clear();
    federated_.clear();
    accountSettings_.load(seed_);
    releases_.load(seed_);
    content_.load(seed_);
    notifications_.load(seed_, accounts_);
    logins_.clear();
    phones_.load(seed_, accounts_);
    files_.clear();
    payments_.load(seed_, accounts_);
    invoices_.load(seed_, accounts_);
    support_.load(seed_, accounts_);
    if (control_) control_->clear();
    metrics_.start();
}

// Each way out calls answered() once, directly or from a timer, or the count of open requests
// would stay too high. Control requests are not counted, logged or scripted.
void StandinServer::serve(const QHttpServerRequest& incoming, QHttpServerResponder&& responder) {
    Request request;
    request.method = methodName(incoming.method());
    // The path stays percent-encoded, so an escaped slash inside a segment remains distinct from a
    // separator.
    request.path = incoming.url().path(QUrl::FullyEncoded);
    request.query = incoming.query();
    request.headers = incoming.headers();
    request.body = incoming.body();
    request.peer = incoming.remoteAddress().toString();

    const bool controlRequest = control_ && request.path.startsWith(u"/__standin/");
    if (!controlRequest) ++serving_;
    // The request's place in the control log, or -1 when it is not logged. A value of 0 or more
    // also proves that control_ is set, which the code below relies on. serving_ is already
    // raised, so a request that is alone is recorded with 1.
    const qsizetype logged = control_ && !controlRequest ? control_->record(request, serving_) : -1;
    const auto answered = [this, counted = !controlRequest, epoch = servingEpoch_] {
        if (counted && epoch == servingEpoch_) --serving_;
    };

    Reply reply;
    int delayMs = 0;
    // Scripts are looked up before the routes, so a scripted reply means that no handler runs and
    // no state changes. An entry marked `pass` is set aside and the request is served for real.
    std::optional<Control::Scripted> scripted = logged >= 0 ? control_->take(request.method, request.path) : std::nullopt;
    if (scripted && scripted->pass) scripted.reset();
    if (scripted) {
        // The log shows status 0 for a request that got no answer. Here the handler never ran,
        // whereas a drop after serving leaves its effects in place.
        if (scripted->drop) {
            control_->recordStatus(logged, 0);
            answered();
            responder.socket()->abort();
            return;
        }
        reply = scripted->reply;
        delayMs = scripted->delayMs;
    } else {
        reply = answer(request, controlRequest ? controlRoutes_ : service_, !controlRequest);
        // Saving is tried before the answer leaves; done later, a stop in between could leave a
        // client holding a token that the file does not know.
        saveState();
        if (const auto holdMs = logged >= 0 ? control_->takeDropAfter(request.method, request.path) : std::nullopt) {
            // Served, then the answer lost on the way: the client cannot tell it was done.
            control_->recordStatus(logged, 0);
            if (*holdMs <= 0) {
                answered();
                responder.socket()->abort();
                return;
            }
            // The responder can only be moved, but a std::function must be copyable, so the
            // callback shares it through a pointer.
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            QPointer<QTcpSocket> socket = held->socket();
            clock_.schedule(*holdMs, [held, socket, answered] {
                answered();
                if (socket) socket->abort();
            });
            return;
        }
    }
    // The status is logged here even when the reply is held back; the disconnect handler below can
    // still mark the entry as abandoned.
    if (logged >= 0) control_->recordStatus(logged, reply.status);
    if (verbose_) std::fprintf(stderr, "%s %s -> %d\n", request.method.constData(), qPrintable(request.path), reply.status);

    if (delayMs <= 0 && reply.holdMs <= 0) {
        answered();
        send(responder, reply);
        return;
    }
    // The client may give up before a late answer: write only to a socket that still lives.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = held->socket();
    auto sent = std::make_shared<bool>(false);
    if (socket && logged >= 0) {
        // Marks the entry when the client leaves before its answer. The epoch check keeps a socket
        // from before a reset from marking a row in the new log.
        connect(socket, &QTcpSocket::disconnected, this, [this, logged, sent, epoch = servingEpoch_] {
            if (!*sent && epoch == servingEpoch_) control_->recordAbandoned(logged);
        });
    }
    const auto late = [held, socket, reply, answered, sent] {
        // `sent` is set before send(), because a reply whose framing closes the connection would
        // otherwise count as abandoned by the client.
        answered();
        *sent = true;
        if (socket && socket->state() == QAbstractSocket::ConnectedState) send(*held, reply);
    };
    // A scripted delay is wall time; a route's hold waits for the stand-in's clock.
    if (reply.holdMs > 0) clock_.schedule(reply.holdMs, late);
    else QTimer::singleShot(delayMs, this, late);
}

// Turns a Refusal or a standard exception into a reply, so handlers can simply throw. The order of
// the checks shows in the answers: an unknown path gives 404 even without a token, and a bad token
// gives 401 even when the body is broken. Control routes pass `service` as false and skip the
// token check.
Reply StandinServer::answer(Request& request, const Router& router, bool service) {
    try {
        const Router::Route* route = router.find(request);
        if (!route) {
            // What a service that lacks the route answers.
            throw Refusal{404, QStringLiteral("unknown"), QStringLiteral("There is no such route.")};
        }
        if (service && route->access == Router::Access::bearer) {
            const auto grant = tokens_.check(request.bearer());
            if (!grant) throw unauthorized();
            request.accountId = grant->accountId;
            request.sessionId = grant->sessionId;
        }
        // Google's token endpoint takes a form and uploads are multipart; every other route takes JSON.
        const bool form = request.header("content-type").startsWith("application/x-www-form-urlencoded") ||
                          request.header("content-type").startsWith("multipart/form-data");
        // A blank body is no error and leaves request.json as it was. [1,2] is valid JSON but is
        // refused, since handlers read named fields from an object.
        if (!form && !request.body.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                throw Refusal{400, QStringLiteral("invalid_json"), QStringLiteral("The request body must be a JSON object.")};
            }
            request.json = document.object();
        }
        return route->handler(request);
    } catch (const Refusal& refusal) {
        return Reply::error(refusal);
    } catch (const std::exception& error) {
        // The exception's text goes to stderr only; the client gets a fixed message.
        std::fprintf(stderr, "standin: %s %s failed: %s\n", request.method.constData(), qPrintable(request.path),
                     error.what());
        return Reply::error(Refusal{500, QStringLiteral("internal"), QStringLiteral("Something went wrong."), true});
    }
}

// Several sockets may be waiting by the time this runs, so it empties the queue. Ownership moves
// to the gateway or the hub, and any path but the gateway's goes to the hub.
void StandinServer::onWebSocket() {
    while (http_.hasPendingWebSocketConnections()) {
        auto socket = http_.nextPendingWebSocketConnection();
        if (!socket) continue;
        if (socket->requestUrl().path() == u"/v1/connect") {
            gateway_.accept(std::move(socket));
        } else {
            hub_.accept(std::move(socket));
        }
    }
}

// Gives all the settings back, not just those sent. A bad value throws out of apply() with nothing
// changed.
QJsonObject StandinServer::configure(const QJsonObject& settings) {
    settings_.apply(settings);
    return settings_.toJson();
}

// A missing file is an ordinary first start, and the save at the end creates it. A file that
// cannot be opened or holds no JSON object throws before that save could replace it. A later
// reset() clears the restored tokens and stream sessions again.
void StandinServer::keepStateIn(const QString& path) {
    statePath_ = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isObject()) throw std::runtime_error("the state file is not a JSON object");
        const QJsonObject saved = document.object();
        tokens_.restore(saved.value("tokens").toObject());
        streams_.restore(saved.value("stream_sessions").toArray());
        phones_.restoreChanges(saved.value("phones").toArray());
        phones_.restoreWallets(saved.value("wallets").toObject());
    } else if (file.exists()) {
        throw std::runtime_error("the state file cannot be read");
    }
    saveState();
}

// keepStateIn() reads these same keys. One renamed on this side alone would restore as empty
// without any error.
QJsonObject StandinServer::state() const {
    return {{"tokens", tokens_.snapshot()}, {"stream_sessions", streams_.snapshot()}, {"phones", phones_.changes()},
            {"wallets", phones_.savedWallets()}};
}

// Does nothing until a path is set. It runs after every request a route answered, so it compares
// the bytes first; QJsonObject keeps its keys sorted, so equal objects give equal text.
void StandinServer::saveState() {
    if (statePath_.isEmpty()) return;
    const QByteArray bytes = QJsonDocument(state()).toJson(QJsonDocument::Compact);
    if (bytes == savedState_) return;
    // QSaveFile writes beside the old file and replaces it at commit(), so a stop halfway leaves
    // the previous state whole.
    QSaveFile file(statePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "standin: cannot write the state file %s\n", qPrintable(statePath_));
        return;
    }
    // Remembered only after a successful commit, so a failed write is tried again at the next
    // call.
    savedState_ = bytes;
}
