/*
 * Turns each store operation into one call on the host's secure-store channel, its arguments sent
 * as a map by name. Only a read looks at the reply.
 */
#include "storage/channel_key_value_store.h"

#include "util/named_channel.h"

#include <QVariantMap>

// Arguments are built before each co_await: GCC 12 mishandles braced temporaries inside one.

QCoro::Task<std::optional<QString>> ChannelKeyValueStore::read(QString key) {
    const QVariantMap arguments{{QStringLiteral("key"), key}};
    const ChannelReply reply = co_await NamedChannels::callHost(NamedChannels::secureStore, QStringLiteral("read"), arguments);
    // A failed call and a reply of another type both read as absent, just like a key with no
    // value.
    if (!reply.ok() || reply.value.typeId() != QMetaType::QString) co_return std::nullopt;
    QString value = reply.value.toString();
    // An empty text counts as absent, as in the file store.
    if (value.isEmpty()) co_return std::nullopt;
    co_return value;
}

QCoro::Task<> ChannelKeyValueStore::write(QString key, QString value) {
    const QVariantMap arguments{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
    co_await NamedChannels::callHost(NamedChannels::secureStore, QStringLiteral("write"), arguments);
}

QCoro::Task<> ChannelKeyValueStore::remove(QString key) {
    const QVariantMap arguments{{QStringLiteral("key"), key}};
    co_await NamedChannels::callHost(NamedChannels::secureStore, QStringLiteral("delete"), arguments);
}
