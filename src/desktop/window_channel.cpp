/*
 * Turns each window operation into a named call on the screen channel and keeps the title, the
 * maximised flag and the full-screen flag on one shared object. Only toggleMaximize() and listen()
 * read the reply, both for the maximised flag; the other operations wait for it and drop it. The
 * full-screen flag is not learned from the runner here: it changes through setFullscreen() alone.
 */
#include "desktop/window_channel.h"

#include "util/named_channel.h"

#include <QVariantMap>

namespace {

QCoro::Task<ChannelReply> send(QString method, QVariant arguments = {}) {
    return NamedChannels::callHost(NamedChannels::screen, method, std::move(arguments));
}

// minimize, close and startDrag share it.
QCoro::Task<> sendBare(QString method) { co_await send(std::move(method)); }

// Stricter than toBool() alone, which would also take a non-zero number or a text such as "yes"
// for true. A missing value counts as false.
bool isTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

// The channel's handler has to return a task; this wraps a reply that is already known, so the
// handler itself can stay an ordinary function.
QCoro::Task<ChannelReply> answered(ChannelReply reply) { co_return reply; }

}  // namespace

WindowChannel& WindowChannel::instance() {
    static WindowChannel channel;
    return channel;
}

QCoro::Task<> WindowChannel::setSize(int width, int height, std::optional<int> minWidth, std::optional<int> minHeight) {
    QVariantMap arguments{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
    // A minimum that was not given is left out of the map rather than sent as 0.
    if (minWidth) arguments.insert(QStringLiteral("minWidth"), *minWidth);
    if (minHeight) arguments.insert(QStringLiteral("minHeight"), *minHeight);
    co_await send(QStringLiteral("setSize"), arguments);
}

QCoro::Task<> WindowChannel::lockAspect(double ratio, double extraWidth, double extraHeight) {
    // Built before the co_await: GCC 12 mishandles braced maps inside one.
    const QVariantMap arguments{{QStringLiteral("ratio"), ratio},
                                {QStringLiteral("extraWidth"), extraWidth},
                                {QStringLiteral("extraHeight"), extraHeight}};
    co_await send(QStringLiteral("lockAspect"), arguments);
}

QCoro::Task<> WindowChannel::resizeBy(int widthChange) {
    // The height change always goes along as 0, so only the width is altered.
    const QVariantMap arguments{{QStringLiteral("width"), widthChange}, {QStringLiteral("height"), 0}};
    co_await send(QStringLiteral("resizeBy"), arguments);
}

QCoro::Task<> WindowChannel::setTitle(QString title) {
    // The runner ignores an empty title.
    if (!title.isEmpty()) instance().title_ = title;
    const QVariantMap arguments{{QStringLiteral("title"), title}};
    co_await send(QStringLiteral("setTitle"), arguments);
}

// setTitle() stores the title before it waits for the runner, so this already gives the new one
// while the call is under way.
QString WindowChannel::title() { return instance().title_.value_or(runnerTitle); }

QCoro::Task<> WindowChannel::cascade(int step) {
    const QVariantMap arguments{{QStringLiteral("step"), step}};
    co_await send(QStringLiteral("cascade"), arguments);
}

QCoro::Task<> WindowChannel::activate() { co_await send(QStringLiteral("activate")); }

QCoro::Task<> WindowChannel::minimize() { return sendBare(QStringLiteral("minimize")); }

QCoro::Task<> WindowChannel::toggleMaximize() {
    const auto reply = co_await send(QStringLiteral("toggleMaximize"));
    // A failed reply says nothing about the window, so the flag keeps its last value.
    if (reply.ok()) instance().setMaximized(isTrue(reply.value));
}

QCoro::Task<> WindowChannel::close() { return sendBare(QStringLiteral("close")); }

QCoro::Task<> WindowChannel::startDrag() { return sendBare(QStringLiteral("startDrag")); }

QCoro::Task<> WindowChannel::listen() {
    auto& self = instance();
    if (self.listening_) co_return;
    // Set before anything is awaited, so a second call made while the question below is still open
    // returns at once. The handler is likewise installed before asking, so a change reported in
    // the meantime is not lost.
    self.listening_ = true;
    // Any other call from the runner is answered with nothing and changes nothing.
    NamedChannels::setAppHandler(NamedChannels::screen, [](const QString& method, const QVariant& argument) {
        if (method == u"maximized") instance().setMaximized(isTrue(argument));
        return answered(ChannelReply::of({}));
    });
    const auto reply = co_await send(QStringLiteral("isMaximized"));
    if (reply.ok()) self.setMaximized(isTrue(reply.value));
}

bool WindowChannel::maximized() { return instance().maximized_; }
bool WindowChannel::fullscreen() { return instance().fullscreen_; }

void WindowChannel::setFullscreen(bool fullscreen) {
    auto& self = instance();
    if (self.fullscreen_ == fullscreen) return;
    // Stored before the signal goes out: the window frame's slot reads fullscreen() again while it
    // lays out its children.
    self.fullscreen_ = fullscreen;
    emit self.fullscreenChanged(fullscreen);
}

void WindowChannel::setMaximized(bool maximized) {
    // Both the runner's calls and the replies end here, and the same value can arrive twice; only
    // a real change is signalled.
    if (maximized_ == maximized) return;
    maximized_ = maximized;
    emit maximizedChanged(maximized);
}

void WindowChannel::resetForTests() {
    auto& self = instance();
    // The handler goes first, so the runner cannot set the flag again after the reset. The two
    // flags go through their setters, so connected objects hear of it if one was true.
    NamedChannels::setAppHandler(NamedChannels::screen, {});
    self.listening_ = false;
    self.title_.reset();
    self.setMaximized(false);
    self.setFullscreen(false);
}
