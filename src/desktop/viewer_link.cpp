/*
 * Turns a blocking byte stream into signals on the link's own thread, and messages into written
 * lines. The reader thread posts each chunk to receive(), which cuts it into lines for dispatch(),
 * which completes the handoff or emits a signal. requestToken() is built on that same path: it
 * sends a question, then waits for the tokenArrived that dispatch() emits. The thread and the link
 * share just the Inbox, so either may end first.
 */
#include "desktop/viewer_link.h"

#include "platform/standard_io.h"
#include "util/clock.h"
#include "util/shared_completion.h"

#include <QMetaObject>
#include <QPointer>

#include <array>
#include <mutex>
#include <thread>

// What the reader thread shares with the link: whom to post to, cleared when the link goes.
struct ViewerLink::Inbox {
    // Held by the thread from its check of receiver until its post is queued, so the link cannot
    // be destroyed between the two.
    std::mutex mutex;
    ViewerLink* receiver = nullptr;
};

ViewerLink::ViewerLink(QObject* parent)
    : ViewerLink(
          [](char* buffer, std::size_t size) { return platform::readStandardInput(buffer, size); },
          // A window whose main window is gone has nobody to tell.
          [](const QByteArray& line) { platform::writeStandardOutput(line.constData(), line.size()); }, parent) {
    platform::setBinaryStandardIo();
    platform::ignoreBrokenPipes();
}

ViewerLink::ViewerLink(Reader read, Writer write, QObject* parent)
    : QObject(parent),
      read_(std::move(read)),
      write_(std::move(write)),
      inbox_(std::make_shared<Inbox>()),
      handoff_(std::make_unique<SharedCompletion<ViewerHandoff>>()) {
    inbox_->receiver = this;
}

ViewerLink::~ViewerLink() {
    // Posts already queued for this object die with it; the thread posts no more.
    const std::lock_guard lock(inbox_->mutex);
    inbox_->receiver = nullptr;
}

void ViewerLink::listen(std::function<void()> onDone) {
    // A second call changes nothing, and its onDone is dropped.
    if (listening_) return;
    listening_ = true;
    onDone_ = std::move(onDone);
    // Captures copies and not `this`, as the thread may still sit in a read after the link is
    // gone.
    std::thread([inbox = inbox_, read = read_] {
        std::array<char, 4096> buffer{};
        for (;;) {
            const std::ptrdiff_t got = read(buffer.data(), buffer.size());
            const bool ended = got <= 0;
            const QByteArray bytes = ended ? QByteArray() : QByteArray(buffer.data(), got);
            // Locked after the read, never during it: otherwise the destructor would wait for
            // input that may not come.
            const std::lock_guard lock(inbox->mutex);
            if (!inbox->receiver) return;
            ViewerLink* link = inbox->receiver;
            // Queued posts run in order, so the one with `ended` set comes after all the bytes.
            QMetaObject::invokeMethod(link, [link, bytes, ended] { link->receive(bytes, ended); }, Qt::QueuedConnection);
            if (ended) return;
        }
    }).detach();
}

void ViewerLink::receive(const QByteArray& bytes, bool ended) {
    const QPointer guard(this);   // a line's receiver may close the window
    for (const QByteArray& line : splitter_.feed(bytes)) {
        dispatch(line);
        if (!guard) return;
    }
    if (!ended) return;
    if (const auto last = splitter_.finish()) dispatch(*last);
    if (guard && onDone_) onDone_();
}

void ViewerLink::dispatch(const QByteArray& line) {
    const LinkLine::Read read = LinkLine::decode(line);
    if (read.kind != LinkLine::Read::Kind::object) return;
    const QJsonObject& message = read.object;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == u"open") {
        // Marked before the parse: after a malformed "open", a later good one is ignored too.
        if (std::exchange(opened_, true)) return;
        if (const auto handoff = ViewerHandoff::fromJson(message)) handoff_->complete(*handoff);
    } else if (type == u"token") {
        const QJsonValue token = message.value(QStringLiteral("accessToken"));
        // A token that is missing or not a string, such as null or 5, still emits, so a waiting
        // requestToken() ends with none at once.
        emit tokenArrived(token.isString() ? std::optional(token.toString()) : std::nullopt);
    } else if (type == u"theme") {
        const QJsonValue theme = message.value(QStringLiteral("theme"));
        if (theme.isString()) emit themeArrived(theme.toString());
    } else if (type == u"focus") {
        emit focusRequested();
    }
}

QCoro::Task<ViewerHandoff> ViewerLink::handoff() {
    QFuture<ViewerHandoff> open = handoff_->future();
    co_return co_await open;
}

void ViewerLink::send(const LinkLine::Members& message) { write_(LinkLine::encode(message)); }

void ViewerLink::log(const QString& line) {
    send({{QStringLiteral("type"), QStringLiteral("log")}, {QStringLiteral("line"), line}});
}

QCoro::Task<std::optional<QString>> ViewerLink::requestToken() {
    using Answer = std::optional<QString>;
    auto answer = std::make_shared<SharedCompletion<Answer>>();
    // Listening first, then asking: an answer that comes at once is not missed.
    const auto heard = connect(this, &ViewerLink::tokenArrived, this, [answer](const Answer& token) { answer->complete(token); });
    std::unique_ptr<ClockTimer> limit(Clock::current().createTimer());
    limit->setSingleShot(true);
    connect(limit.get(), &ClockTimer::timeout, limit.get(), [answer] { answer->complete(Answer()); });
    limit->start(tokenWait);
    send({{QStringLiteral("type"), QStringLiteral("need_token")}});
    // The link may be destroyed during the wait; the timer, owned by this coroutine, still ends it
    // with none after tokenWait.
    QPointer guard(this);
    QFuture<Answer> outcome = answer->future();
    Answer token;
    try {
        token = co_await outcome;
    } catch (const AbandonedWork&) {
    }
    if (guard) disconnect(heard);
    co_return token;
}
