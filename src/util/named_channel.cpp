/*
 * Routes calls by channel name through two separate tables, one for each end, so the same channel
 * can have a host handler and an application handler at once. Both directions share one dispatch,
 * which turns a missing handler or an exception into a reply.
 */
#include "util/named_channel.h"

#include "util/detach.h"

#include <QHash>

namespace {

QHash<QString, ChannelHandler>& hostHandlers() {
    // Built on first use, so a handler can be installed even during static initialization.
    static QHash<QString, ChannelHandler> handlers;
    return handlers;
}

QHash<QString, ChannelHandler>& appHandlers() {
    static QHash<QString, ChannelHandler> handlers;
    return handlers;
}

void install(QHash<QString, ChannelHandler>& table, const QString& channel, ChannelHandler handler) {
    // An empty std::function is never stored, so a channel found in a table has something to call.
    if (handler) {
        table.insert(channel, std::move(handler));
    } else {
        table.remove(channel);
    }
}

// The texts and arguments are taken by value to live in the coroutine frame: the caller's
// references may be gone once the handler suspends. The table is a static and outlasts the call.
QCoro::Task<ChannelReply> dispatch(const QHash<QString, ChannelHandler>& table, QString channel, QString method,
                                   QVariant arguments) {
    const auto it = table.constFind(channel);
    if (it == table.constEnd()) co_return ChannelReply{};
    // A copy: the handler may replace itself while it runs.
    const ChannelHandler handler = it.value();
    try {
        // Awaited inside the try, so that an exception thrown after a suspension is caught as
        // well.
        co_return co_await handler(method, arguments);
    } catch (...) {
        co_return ChannelReply::failure(QStringLiteral("error"), describeException(std::current_exception()));
    }
}

}  // namespace

namespace NamedChannels {

void setHostHandler(const QString& channel, ChannelHandler handler) {
    install(hostHandlers(), channel, std::move(handler));
}

void setAppHandler(const QString& channel, ChannelHandler handler) {
    install(appHandlers(), channel, std::move(handler));
}

QCoro::Task<ChannelReply> callHost(const QString& channel, const QString& method, QVariant arguments) {
    return dispatch(hostHandlers(), channel, method, std::move(arguments));
}

QCoro::Task<ChannelReply> callApp(const QString& channel, const QString& method, QVariant arguments) {
    return dispatch(appHandlers(), channel, method, std::move(arguments));
}

bool hasHostHandler(const QString& channel) { return hostHandlers().contains(channel); }

}  // namespace NamedChannels
