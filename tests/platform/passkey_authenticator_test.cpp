#include "platform/passkey_authenticator.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <stdexcept>

using test::run;

namespace {

// Asked at run time: the build keeps Windows-only conditionals in the platform folders.
bool onWindows() { return QSysInfo::kernelType() == u"winnt"; }

}  // namespace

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
    if (onWindows()) GTEST_SKIP() << "Windows has a provider";
    ASSERT_FALSE(WindowsPasskeyAuthenticator::available());
    const auto authenticator = PasskeyAuthenticator::forPlatform(QStringLiteral("orvane.example"));
    EXPECT_NE(dynamic_cast<UnavailablePasskeyAuthenticator*>(authenticator.get()), nullptr);
    EXPECT_THROW(run(authenticator->getAssertion(QJsonObject{{"challenge", "x"}})), PasskeyUnavailable);
}

namespace {

const QString domain = QStringLiteral("orvane.example");

// The Windows authenticator over a native call that records what it was asked and answers
// as scripted.
struct FakeNative {
    std::vector<platform::PasskeyRequest> asked;
    platform::PasskeyAssertion answer;

    WindowsPasskeyAuthenticator authenticator() {
        return WindowsPasskeyAuthenticator(domain, [this](const platform::PasskeyRequest& request) {
            asked.push_back(request);
            return answer;
        });
    }
};

platform::Bytes bytes(std::initializer_list<unsigned char> values) { return platform::Bytes(values); }

QString text(const platform::Bytes& data) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

}  // namespace

TEST(WindowsPasskeyAuthenticator, ReadsTheOptionsDirectlyOrUnderPublicKey) {
    const QJsonObject inner{{"rpId", "login.orvane.example"}, {"challenge", "abc"}, {"timeout", 60000.7},
                            {"userVerification", "required"},
                            {"allowCredentials", QJsonArray{QJsonObject{{"id", "AAEC"}}, QJsonObject{{"type", "public-key"}}, 7}}};
    FakeNative native;
    auto authenticator = native.authenticator();
    run(authenticator.getAssertion(QJsonObject{{"publicKey", inner}}));
    run(authenticator.getAssertion(inner));
    ASSERT_EQ(native.asked.size(), 2u);
    for (const auto& request : native.asked) {
        EXPECT_EQ(request.relyingPartyId, u"login.orvane.example");
        EXPECT_EQ(request.timeoutMs, 60000u);
        EXPECT_EQ(request.userVerification, 1u);
        ASSERT_EQ(request.allowedIds.size(), 1u);   // the entry without "id" and the number are skipped
        EXPECT_EQ(request.allowedIds[0], bytes({0, 1, 2}));
        EXPECT_EQ(text(request.clientData),
                  QStringLiteral(R"({"type":"webauthn.get","challenge":"abc","origin":"https://orvane.example","crossOrigin":false})"));
    }
}

TEST(WindowsPasskeyAuthenticator, FillsWhatTheOptionsLeaveOut) {
    struct Case {
        QJsonObject options;
        std::uint32_t timeout;
        std::uint32_t verification;
    };
    const Case cases[] = {
        {{}, 300000, 0},
        {{{"timeout", 60000.7}, {"userVerification", "preferred"}}, 60000, 2},
        {{{"timeout", 1e12}, {"userVerification", "discouraged"}}, 4294967295u, 3},
        {{{"timeout", -5}, {"userVerification", "REQUIRED"}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.options).toJson(QJsonDocument::Compact).toStdString());
        const platform::PasskeyRequest request = WindowsPasskeyAuthenticator::requestFor(c.options, domain);
        EXPECT_EQ(request.timeoutMs, c.timeout);
        EXPECT_EQ(request.userVerification, c.verification);
        EXPECT_EQ(request.relyingPartyId, u"orvane.example");
        EXPECT_TRUE(request.allowedIds.empty());
    }
}

// A member of the wrong type, or an allowed id that cannot be read, fails the call as a passkey
// failure before the dialog, so the form words it instead of waiting on it. An id left out would
// widen the request (all left out: any credential).
TEST(WindowsPasskeyAuthenticator, AnUnreadableMemberFailsBeforeTheNativeCall) {
    const auto allowing = [](QJsonArray entries) { return QJsonObject{{"allowCredentials", entries}}; };
    const QJsonObject cases[] = {
        {{"rpId", 5}}, {{"challenge", true}}, {{"timeout", "60000"}}, {{"userVerification", 1}}, {{"allowCredentials", "AAEC"}},
        allowing({QJsonObject{{"id", "A"}}}),                                   // decodes to nothing
        allowing({QJsonObject{{"id", ""}}}),
        allowing({QJsonObject{{"id", "AAEC"}}, QJsonObject{{"id", "AA+/"}}}),   // base64, not base64url
        allowing({QJsonObject{{"id", QStringLiteral("AA\u00e9C")}}}),
    };
    for (const QJsonObject& options : cases) {
        SCOPED_TRACE(QJsonDocument(options).toJson(QJsonDocument::Compact).toStdString());
        FakeNative native;
        auto authenticator = native.authenticator();
        try {
            run(authenticator.getAssertion(options));
            ADD_FAILURE() << "no failure";
        } catch (const PasskeyFailed& failure) {
            EXPECT_EQ(failure.code(), QStringLiteral("failed"));
        }
        EXPECT_TRUE(native.asked.empty());
    }
}

TEST(WindowsPasskeyAuthenticator, BuildsTheCredentialFromTheAnswer) {
    FakeNative native;
    native.answer.authenticatorData = bytes({1, 2, 3});
    native.answer.signature = bytes({0xfb, 0xff});
    native.answer.credentialId = bytes({0xfa, 0xfb, 0xfc, 0xfd});
    auto authenticator = native.authenticator();
    const QJsonObject credential = run(authenticator.getAssertion(QJsonObject{{"challenge", "abc"}}));
    EXPECT_EQ(credential.value("id").toString(), QStringLiteral("-vv8_Q"));
    EXPECT_EQ(credential.value("rawId"), credential.value("id"));
    EXPECT_EQ(credential.value("type").toString(), QStringLiteral("public-key"));
    EXPECT_EQ(credential.value("clientExtensionResults").toObject(), QJsonObject());
    const QJsonObject response = credential.value("response").toObject();
    EXPECT_EQ(response.value("authenticatorData").toString(), QStringLiteral("AQID"));
    EXPECT_EQ(response.value("signature").toString(), QStringLiteral("-_8"));
    EXPECT_FALSE(response.contains("userHandle"));   // an empty user id
    const QByteArray clientData = QByteArray::fromBase64(response.value("clientDataJSON").toString().toLatin1(),
                                                         QByteArray::Base64UrlEncoding);
    EXPECT_EQ(clientData, WindowsPasskeyAuthenticator::clientDataFor(QStringLiteral("abc"), domain));
    for (const QString& key : response.keys()) EXPECT_FALSE(response.value(key).toString().contains(u'=')) << key.toStdString();

    native.answer.userHandle = bytes({9});
    const QJsonObject withUser = run(authenticator.getAssertion(QJsonObject()));
    EXPECT_EQ(withUser.value("response").toObject().value("userHandle").toString(), QStringLiteral("CQ"));
}

TEST(WindowsPasskeyAuthenticator, NativeFailuresBecomeTheirErrors) {
    FakeNative native;
    auto authenticator = native.authenticator();
    for (const std::uint32_t cancelled : {0x800704C7u, 0x80090036u}) {
        native.answer.hresult = static_cast<std::int32_t>(cancelled);
        EXPECT_THROW(run(authenticator.getAssertion(QJsonObject())), PasskeyCancelled);
    }
    struct Case {
        std::uint32_t result;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {0x80090011u, "no_credential", "No passkey was found."},
        {0x8000FFFFu, "failed", "Windows could not use a passkey (0x8000FFFF)."},
        {0x1u, "failed", "Windows could not use a passkey (0x1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        native.answer.hresult = static_cast<std::int32_t>(c.result);
        try {
            run(authenticator.getAssertion(QJsonObject()));
            ADD_FAILURE() << "no failure";
        } catch (const PasskeyFailed& failure) {
            EXPECT_EQ(failure.code(), c.code);
            EXPECT_EQ(failure.message(), c.message);
            EXPECT_EQ(failure.toString(), QStringLiteral("PasskeyFailed(%1: %2)").arg(c.code, c.message));
        }
    }
}

// The native call runs on a thread of its own; what it throws reaches the sign-in, not the process.
TEST(WindowsPasskeyAuthenticator, AThrowOfTheNativeCallReachesTheCaller) {
    WindowsPasskeyAuthenticator authenticator(domain, [](const platform::PasskeyRequest&) -> platform::PasskeyAssertion {
        throw std::runtime_error("native side gone");
    });
    EXPECT_THROW(run(authenticator.getAssertion(QJsonObject{{"challenge", "abc"}})), std::runtime_error);
}

TEST(WindowsPasskeyAuthenticator, OffersNoRegistration) {
    FakeNative native;
    auto authenticator = native.authenticator();
    EXPECT_THROW(run(authenticator.createCredential(QJsonObject{{"challenge", "x"}})), PasskeyUnavailable);
    EXPECT_TRUE(native.asked.empty());
}

TEST(PasskeyAuthenticator, ThisPlatformOffersNoProvider) {
    if (onWindows()) GTEST_SKIP() << "Windows has a provider";
    EXPECT_FALSE(WindowsPasskeyAuthenticator::available());
}
