#pragma once

#include "desktop/window_channel.h"
#include "util/named_channel.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace test {

// Stands in for the runner on "rozorodive/screen": records every call and answers from a table
// (a method without an entry is answered with nothing). Starts and ends with a fresh channel.
class FakeScreenHost {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };

    FakeScreenHost() {
        WindowChannel::resetForTests();
        NamedChannels::setHostHandler(NamedChannels::screen, [this](const QString& method, const QVariant& arguments) {
            calls.append({method, arguments});
            return answered(answers.value(method, ChannelReply::of({})));
        });
    }
    ~FakeScreenHost() {
        NamedChannels::setHostHandler(NamedChannels::screen, {});
        WindowChannel::resetForTests();
    }
    FakeScreenHost(const FakeScreenHost&) = delete;
    FakeScreenHost& operator=(const FakeScreenHost&) = delete;

    QStringList methods() const {
        QStringList names;
        for (const auto& call : calls) names << call.method;
        return names;
    }

    QList<Call> calls;
    QHash<QString, ChannelReply> answers;

private:
    static QCoro::Task<ChannelReply> answered(ChannelReply reply) { co_return reply; }
};

}  // namespace test
