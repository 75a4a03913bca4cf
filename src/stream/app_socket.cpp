#include "stream/app_socket.h"

#include "stream/socket_warmer.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <qcoro/qcorosignal.h>

#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// A close frame holds at most 123 bytes of reason; a cut inside a character would make the
// frame invalid UTF-8, which the peer must refuse.
QString fitCloseReason(QString reason) {
    while (reason.toUtf8().size() > 123) {
        const qsizetype last = reason.size() - 1;
        reason.chop(last > 0 && reason.at(last).isLowSurrogate() && reason.at(last - 1).isHighSurrogate() ? 2 : 1);
    }
    return reason;
}

// The single concrete socket: one QWebSocket of Qt, owned.
class IoSocket final : public AppSocket {
    Q_OBJECT
public:
    IoSocket(const QUrl& url, bool warm);
    // Qt's socket reports its own teardown; none of that may reach a half-destroyed wrapper.
    ~IoSocket() override { QObject::disconnect(&socket_, nullptr, this, nullptr); }

    // Throws AppSocketError when the connection or the upgrade fails.
    QCoro::Task<> open(const std::optional<QByteArray>& tlsSession);

    void listen() override;
    // The dialler gave up: an open in progress ends now as a failed one, whatever Qt's socket
    // reports later.
    void abandon();
    void add(const QString& text) override { socket_.sendTextMessage(text); }
    QCoro::Task<> close(std::optional<int> code, std::optional<QString> reason) override;
    std::optional<int> closeCode() const override { return closeCode_; }
    std::optional<QString> closeReason() const override { return closeReason_; }
    bool warm() const override { return warm_; }

signals:
    void settled();   // the open attempt ended, either way
    void gone();      // the connection is closed

private:
    struct Text {
        QString text;
    };
    struct Binary {
        QByteArray data;
    };
    struct Failure {
        int socketError;
        QString message;
    };
    struct Done {};
    using Event = std::variant<Text, Binary, Failure, Done>;

    enum class State { idle, opening, open, closed };

    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void deliver(Event event);
    void emitEvent(const Event& event);
    void replay();
    QString scrubbed(QString text) const;

    QWebSocket socket_;
    QUrl url_;
    bool warm_;
    State state_ = State::idle;
    bool opened_ = false;
    bool closingByUs_ = false;
    std::optional<int> closeCode_;
    std::optional<QString> closeReason_;
    std::optional<Failure> openFailure_;
    bool listening_ = false;
    bool replayScheduled_ = false;
    QList<Event> held_;
};

IoSocket::IoSocket(const QUrl& url, bool warm) : url_(url), warm_(warm) {
    QObject::connect(&socket_, &QWebSocket::connected, this, [this] {
        state_ = State::open;
        opened_ = true;
        emit settled();
    });
    QObject::connect(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     &IoSocket::onError);
    QObject::connect(&socket_, &QWebSocket::disconnected, this, &IoSocket::onDisconnected);
    // Qt reads 1000 from closeCode() when no close frame came at all, so a frame is told apart
    // by this signal: it comes for our own close and for the peer's first close frame.
    QObject::connect(&socket_, &QWebSocket::aboutToClose, this, [this] {
        if (closingByUs_ || closeCode_) return;
        // Read as an integer at once: a code such as 4401 lies outside the enumeration's range.
        closeCode_ = static_cast<int>(socket_.closeCode());
        closeReason_ = socket_.closeReason();
    });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this,
                     [this](const QString& text) { deliver(Text{text}); });
    QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray& data) { deliver(Binary{data}); });
}

QCoro::Task<> IoSocket::open(const std::optional<QByteArray>& tlsSession) {
    if (tlsSession && !tlsSession->isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        tls.setSessionTicket(*tlsSession);
        socket_.setSslConfiguration(tls);
    }
    state_ = State::opening;
    socket_.open(QNetworkRequest(url_));
    if (state_ == State::opening) co_await qCoro(this, &IoSocket::settled);
    // A socket may open and close again before this resumes; its end is delivered on listen().
    if (!opened_) {
        const Failure failure = openFailure_.value_or(Failure{QAbstractSocket::UnknownSocketError, u"the socket did not open"_s});
        throw AppSocketError(failure.socketError, failure.message);
    }
}

void IoSocket::abandon() {
    if (state_ != State::opening) return;
    openFailure_ = Failure{QAbstractSocket::OperationError, u"the dial was abandoned"_s};
    state_ = State::closed;
    emit settled();
}

void IoSocket::onError(QAbstractSocket::SocketError error) {
    if (state_ == State::opening) {
        openFailure_ = Failure{error, scrubbed(socket_.errorString())};
        state_ = State::closed;
        emit settled();
        return;
    }
    // The peer closing the connection is the socket's end, not a failure.
    if (error == QAbstractSocket::RemoteHostClosedError || state_ == State::closed) return;
    deliver(Failure{error, scrubbed(socket_.errorString())});
}

void IoSocket::onDisconnected() {
    if (state_ == State::opening) {
        // Qt may report the end before (or instead of) the error that caused it.
        if (!openFailure_) openFailure_ = Failure{socket_.error(), scrubbed(socket_.errorString())};
        state_ = State::closed;
        emit settled();
        return;
    }
    if (state_ == State::closed) return;
    state_ = State::closed;
    emit gone();
    deliver(Done{});
}

void IoSocket::deliver(Event event) {
    if (listening_) {
        emitEvent(event);
        return;
    }
    held_.append(std::move(event));
}

void IoSocket::emitEvent(const Event& event) {
    if (const auto* text = std::get_if<Text>(&event)) emit textReceived(text->text);
    else if (const auto* binary = std::get_if<Binary>(&event)) emit binaryReceived(binary->data);
    else if (const auto* failure = std::get_if<Failure>(&event)) emit failed(failure->socketError, failure->message);
    else emit done();
}

void IoSocket::listen() {
    if (listening_ || replayScheduled_) return;
    replayScheduled_ = true;
    QMetaObject::invokeMethod(this, &IoSocket::replay, Qt::QueuedConnection);
}

void IoSocket::replay() {
    // A receiver may drop this socket while it handles an event.
    QPointer<IoSocket> guard(this);
    while (!held_.isEmpty()) {
        const Event next = held_.takeFirst();
        emitEvent(next);
        if (!guard) return;
    }
    listening_ = true;
}

QCoro::Task<> IoSocket::close(std::optional<int> code, std::optional<QString> reason) {
    if (state_ == State::closed || state_ == State::idle) co_return;
    closingByUs_ = true;
    // Handed over at once, never held in a variable: Qt takes application codes (4000 and up)
    // through its close-code enumeration, whose declared values stop below them.
    socket_.close(static_cast<QWebSocketProtocol::CloseCode>(code.value_or(QWebSocketProtocol::CloseCodeNormal)),
                  fitCloseReason(reason.value_or(QString())));
    if (state_ != State::closed) co_await qCoro(this, &IoSocket::gone);
}

// Qt's error texts may quote the address, whose query holds the ticket.
QString IoSocket::scrubbed(QString text) const {
    for (const QString& secret : {url_.toString(QUrl::FullyEncoded), url_.toString(), url_.query(QUrl::FullyEncoded),
                                  url_.query(QUrl::FullyDecoded)}) {
        if (!secret.isEmpty()) text.replace(secret, u"…"_s);
    }
    return text;
}

}  // namespace

AppSocketError::AppSocketError(int socketError, const QString& message)
    : std::runtime_error(message.toStdString()), socketError_(socketError) {}

QCoro::Task<std::unique_ptr<AppSocket>> AppSocket::connect(QString url, QPointer<const SocketDialStop> stop) {
    const QUrl parsed = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) throw AppSocketError(-1, u"the socket address does not parse"_s);
    // A stop while waiting for a pre-warm must still keep the socket from opening.
    bool stopped = false;
    QMetaObject::Connection stoppedEarly;
    if (stop) stoppedEarly = QObject::connect(stop, &SocketDialStop::stopped, [&stopped] { stopped = true; });
    auto unhook = qScopeGuard([&stoppedEarly] { QObject::disconnect(stoppedEarly); });
    const std::optional<QByteArray> session = co_await SocketWarmer::shared().warmSession(parsed);
    unhook.dismiss();
    QObject::disconnect(stoppedEarly);
    if (stopped) throw AppSocketError(QAbstractSocket::OperationError, u"the dial was abandoned"_s);
    auto socket = std::make_unique<IoSocket>(parsed, session.has_value());
    if (stop) QObject::connect(stop, &SocketDialStop::stopped, socket.get(), &IoSocket::abandon);
    co_await socket->open(session);
    std::unique_ptr<AppSocket> opened = std::move(socket);
    co_return std::move(opened);
}

void AppSocket::prewarm(const QString& url) { SocketWarmer::shared().prewarm(url); }

#include "app_socket.moc"
