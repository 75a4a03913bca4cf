/*
 * Checks how PendingPromptStore keeps one prompt as JSON in the secure store behind NamedChannels.
 * The fixture installs a host handler that answers read, write and delete from a single optional
 * string, so a test either plants raw text and reads it through the store, or writes a prompt and
 * looks at the text. Ages and waiting times run on a TestClock. The handler is global, so the
 * fixture takes it away again, and the last test needs it gone.
 */
#include "auth/pending_prompt.h"

#include "util/named_channel.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QJsonDocument>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using test::run;

namespace {

// A host store behind the channel, as a platform with one would answer.
class PromptChannel : public ::testing::Test {
protected:
    PromptChannel() {
        NamedChannels::setHostHandler(NamedChannels::secureStore,
                                      [this](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                                          calls.append(method);
                                          const QVariantMap map = arguments.toMap();
                                          // An empty store is a successful reply with a null
                                          // value, not an error.
                                          if (method == "read") co_return ChannelReply::of(stored ? QVariant(*stored) : QVariant());
                                          if (method == "write") stored = map.value("value").toString();
                                          if (method == "delete") stored.reset();
                                          co_return ChannelReply::of({});
                                      });
    }
    // A destructor's body runs before the members go, so the handler is removed while the string
    // and list it reaches through this still exist.
    ~PromptChannel() override { NamedChannels::setHostHandler(NamedChannels::secureStore, {}); }

    void store(const char* json) { stored = QString::fromLatin1(json); }
    // Date (10), T (1) and time with milliseconds (12) make 23 characters, so left(23) drops any
    // zone suffix and leaves plain local time.
    QString issuedAgo(std::chrono::seconds ago) const {
        return clock.now().addSecs(-ago.count()).toLocalTime().toString(Qt::ISODateWithMs).left(23);
    }

    TestClock clock;
    std::optional<QString> stored;
    QStringList calls;
};

TEST_F(PromptChannel, APromptIsFreshForLessThanFiveMinutes) {
    // The limit itself counts as stale: at 299 s the prompt is returned and kept, at 300 s the
    // read gives nothing and also deletes the stored text.
    for (const auto& [ago, kept] : {std::pair{299s, true}, std::pair{300s, false}}) {
        SCOPED_TRACE(ago.count());
        stored = QStringLiteral(R"({"kind": "verify_email", "issued_at": "%1"})").arg(issuedAgo(ago));
        const auto prompt = run(PendingPromptStore::instance().read());
        EXPECT_EQ(bool(prompt), kept);
        EXPECT_EQ(bool(stored), kept);
    }
}

TEST_F(PromptChannel, AnIncompletePromptIsClearedAndAMalformedOneIsLeft) {
    store(R"({"kind": "verify_email"})");
    EXPECT_FALSE(run(PendingPromptStore::instance().read()));
    EXPECT_FALSE(stored);

    // Here methods is a string where a list belongs. Such a record is refused but left untouched,
    // unlike the one above, which merely lacks issued_at.
    const QString wrongKind = QStringLiteral(R"({"kind": "login_2fa", "issued_at": "%1", "methods": "totp"})").arg(issuedAgo(1s));
    stored = wrongKind;
    EXPECT_FALSE(run(PendingPromptStore::instance().read()));
    EXPECT_EQ(stored, wrongKind);

    store("not json");
    EXPECT_FALSE(run(PendingPromptStore::instance().read()));
    EXPECT_TRUE(stored);
}

TEST_F(PromptChannel, WritesTheSetFieldsInOrderAndReadsThemBack) {
    const QString issued = clock.now().toLocalTime().toString(Qt::ISODateWithMs).left(23);
    PendingPrompt bare{.kind = QStringLiteral("email_2fa_on"), .issuedAt = clock.now()};
    run(PendingPromptStore::instance().write(bare));
    ASSERT_TRUE(stored);
    // The exact text is compared, so a field left unset must be absent, not null, and the keys
    // must come in this order.
    EXPECT_EQ(*stored, QStringLiteral(R"({"kind":"email_2fa_on","issued_at":"%1"})").arg(issued));

    PendingPrompt full{.kind = QStringLiteral("login_2fa"), .issuedAt = clock.now(), .challenge = QStringLiteral("ch"),
                       .methods = {"totp", "email"}, .email = QStringLiteral("a@x"), .totpSecret = QStringLiteral("S"),
                       .totpUrl = QStringLiteral("otpauth://x")};
    run(PendingPromptStore::instance().write(full));
    EXPECT_EQ(*stored, QStringLiteral(R"({"kind":"login_2fa","issued_at":"%1","challenge":"ch","methods":["totp","email"],)"
                                      R"("email":"a@x","totp_secret":"S","totp_url":"otpauth://x"})")
                           .arg(issued));
    const auto back = run(PendingPromptStore::instance().read());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->challenge, "ch");
    EXPECT_EQ(back->methods, (QStringList{"totp", "email"}));
    EXPECT_EQ(back->email, "a@x");
    EXPECT_EQ(back->totpSecret, "S");
    EXPECT_EQ(back->totpUrl, "otpauth://x");

    run(PendingPromptStore::instance().clear());
    EXPECT_FALSE(stored);
}

TEST_F(PromptChannel, ASilentChannelIsGivenUpAfter800Milliseconds) {
    NamedChannels::setHostHandler(NamedChannels::secureStore, [](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        // Sleeps on the test clock, so the reply is an hour late without any real waiting.
        co_await Clock::current().sleep(1h);
        co_return ChannelReply::of(QStringLiteral("late"));
    });
    auto reading = PendingPromptStore::instance().read();
    clock.advance(799ms);
    // Events are drained before the check, so that a read given up 1 ms too early would show.
    test::drainEvents();
    EXPECT_FALSE(reading.isReady());
    clock.advance(1ms);
    EXPECT_FALSE(run(std::move(reading)));
    clock.advance(1h);   // the abandoned call ends unheard
}

TEST(PromptStore, NothingAnswersOnTheDesktop) {
    ASSERT_FALSE(NamedChannels::hasHostHandler(NamedChannels::secureStore));
    // With no handler the write must still complete, or run() would not return; the read after it
    // then finds nothing.
    run(PendingPromptStore::instance().write(PendingPrompt{.kind = "totp_setup", .issuedAt = QDateTime::currentDateTime(),
                                                           .totpSecret = QStringLiteral("SECRET")}));
    EXPECT_FALSE(run(PendingPromptStore::instance().read()));
}

}  // namespace
