#include "platform/passkey_authenticator.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using test::run;

TEST(PasskeyAuthenticator, TheUnavailableOneAlwaysFailsAsUnavailable) {
    UnavailablePasskeyAuthenticator authenticator;
    for (const QJsonObject& options : {QJsonObject(), QJsonObject{{"publicKey", QJsonObject{{"challenge", "x"}}}}}) {
        EXPECT_THROW(run(authenticator.getAssertion(options)), PasskeyUnavailable);
        EXPECT_THROW(run(authenticator.createCredential(options)), PasskeyUnavailable);
    }
}

TEST(PasskeyAuthenticator, TheDevelopmentOneNamesItsAddressWhateverTheOptions) {
    DevPasskeyAuthenticator authenticator(QStringLiteral("x@orvane.example"));
    const QJsonObject expected{{"type", "public-key"}, {"id", "mock:x@orvane.example"},
                               {"rawId", "mock:x@orvane.example"}, {"mock", "x@orvane.example"}};
    EXPECT_EQ(run(authenticator.getAssertion(QJsonObject{{"challenge", "ignored"}})), expected);
    EXPECT_EQ(run(authenticator.createCredential(QJsonObject())), expected);
}

// The program never falls back on the development credential: without a provider it fails.
TEST(PasskeyAuthenticator, AMachineWithoutAProviderGetsTheUnavailableOne) {
    ASSERT_FALSE(WindowsPasskeyAuthenticator::available());
    const auto authenticator = PasskeyAuthenticator::forPlatform();
    EXPECT_NE(dynamic_cast<UnavailablePasskeyAuthenticator*>(authenticator.get()), nullptr);
    EXPECT_THROW(run(authenticator->getAssertion(QJsonObject{{"challenge", "x"}})), PasskeyUnavailable);
}

TEST(PasskeyAuthenticator, PlatformResultsBecomeTheirFailures) {
    EXPECT_THROW(WindowsPasskeyAuthenticator::credentialOf(0x800704C7u, {}), PasskeyCancelled);
    EXPECT_THROW(WindowsPasskeyAuthenticator::credentialOf(0x80090036u, {}), PasskeyCancelled);
    struct Case {
        std::uint32_t result;
        const char* code;
        const char* message;
        bool noCredential;
    };
    const Case cases[] = {
        {0x80090011u, "no_credential", "No passkey was found.", true},
        {0x8000FFFFu, "failed", "Windows could not use a passkey (0x8000FFFF).", false},
        {0x1u, "failed", "Windows could not use a passkey (0x1).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            WindowsPasskeyAuthenticator::credentialOf(c.result, {});
            ADD_FAILURE() << "no failure";
        } catch (const PasskeyFailed& failure) {
            EXPECT_EQ(failure.code(), c.code);
            EXPECT_EQ(failure.message(), c.message);
            EXPECT_EQ(failure.noCredential(), c.noCredential);
            EXPECT_EQ(failure.toString(), QStringLiteral("PasskeyFailed(%1: %2)").arg(c.code, c.message));
        }
    }
    EXPECT_EQ(WindowsPasskeyAuthenticator::credentialOf(0, R"({"id": "abc"})"), (QJsonObject{{"id", "abc"}}));
}

TEST(PasskeyAuthenticator, ThisPlatformOffersNoProvider) { EXPECT_FALSE(WindowsPasskeyAuthenticator::available()); }
