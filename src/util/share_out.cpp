#include "util/share_out.h"

#include "util/named_channel.h"
#include "util/time_bound.h"

#include <QVariantMap>

namespace ShareOut {

QCoro::Task<bool> text(QString text) {
    const QVariantMap arguments{{QStringLiteral("text"), text}, {QStringLiteral("subject"), subject}};
    try {
        const auto reply = co_await withinTime(
            NamedChannels::callHost(NamedChannels::share, QStringLiteral("send"), arguments),
            std::chrono::duration_cast<std::chrono::milliseconds>(answerLimit));
        co_return reply && reply->ok();
    } catch (...) {
        co_return false;
    }
}

}  // namespace ShareOut
