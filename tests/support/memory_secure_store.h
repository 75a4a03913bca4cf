#pragma once

#include "util/named_channel.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace test {

// Answers the host's secure-store channel from `stored`, by key, as the platform's store would.
// With `deferWrites` a write lands on the next turn of the event loop, so callers go on meanwhile
// as they do with a real store. `stored` must outlive the handler (remove it with
// NamedChannels::setHostHandler(NamedChannels::secureStore, {})).
inline void answerSecureStoreFrom(QHash<QString, QString>& stored, bool deferWrites = false) {
    NamedChannels::setHostHandler(
        NamedChannels::secureStore,
        [&stored, deferWrites](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
            const QVariantMap map = arguments.toMap();
            const QString key = map.value(QStringLiteral("key")).toString();
            if (method == QLatin1String("read")) {
                co_return ChannelReply::of(stored.contains(key) ? QVariant(stored.value(key)) : QVariant());
            }
            if (method == QLatin1String("write")) {
                if (deferWrites) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                stored.insert(key, map.value(QStringLiteral("value")).toString());
            }
            if (method == QLatin1String("delete")) stored.remove(key);
            co_return ChannelReply::of({});
        });
}

}  // namespace test
