#pragma once

#include "stream/phone_stream.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace test {

// One case of the connection's policy: how a failure is brought about on `Fixture`, the phase
// the stream comes to and the words the user reads.
template <typename Fixture>
struct StreamPolicyCase {
    const char* name;
    // Before the stream starts; then after it started, to bring the failure about.
    std::function<void(Fixture&)> arrange;
    std::function<void(Fixture&)> provoke;
    PhoneStream::Phase phase;
    std::optional<QString> message = std::nullopt;   // the whole text, or its start when `startsWith`
    bool startsWith = false;
    std::optional<QString> note = std::nullopt;
    // The tickets the stream dialled with, in order, when the case says.
    std::optional<QList<PhoneStream::Ticket>> tickets = std::nullopt;
};

// The stream came to rest where the case says, with its words.
template <typename Fixture>
void expectOutcome(const StreamPolicyCase<Fixture>& c, const PhoneStream::State& now, const QList<PhoneStream::Ticket>& tickets) {
    EXPECT_FALSE(now.loading);
    EXPECT_FALSE(now.reconnecting);
    EXPECT_EQ(now.held(), c.phase == PhoneStream::Phase::held);
    if (c.startsWith) {
        ASSERT_TRUE(now.message);
        EXPECT_TRUE(now.message->startsWith(*c.message)) << now.message->toStdString();
    } else {
        EXPECT_EQ(now.message, c.message);
    }
    if (c.note) EXPECT_EQ(now.note, c.note);
    if (c.tickets) EXPECT_EQ(tickets, *c.tickets);
}

// A loopback port that nothing listens on.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();   // closed as the probe goes
}

}  // namespace test
