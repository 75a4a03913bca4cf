#include "auth/login_result.h"
#include "records/api_account.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "records/api_app_release.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/api_legal_document.h"
#include "records/api_passkey.h"
#include "records/auth_session.h"
#include "records/two_factor_setup.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

TEST(ApiAccountRecord, AnEmptyAccountReadsEveryDefault) {
    const ApiAccount account(QJsonObject{});
    EXPECT_EQ(account.id(), std::nullopt);
    EXPECT_EQ(account.email(), "");
    EXPECT_EQ(account.name(), "");
    EXPECT_EQ(account.number(), std::nullopt);
    EXPECT_TRUE(account.hasPassword());
    EXPECT_FALSE(account.emailVerified());
    EXPECT_FALSE(account.twofactorEnabled());
    EXPECT_FALSE(account.twofactorEmailEnabled());
    EXPECT_EQ(account.passkeyCount(), 0);
    EXPECT_EQ(account.ageBand(), std::nullopt);
    EXPECT_FALSE(account.dateOfBirthRequired());
    EXPECT_EQ(account.avatarEtag(), std::nullopt);
}

TEST(ApiAccountRecord, ReadsTheAccountAndFaultsOnMistypedKeys) {
    const ApiAccount account(json(R"({"id": "a1", "email": "me@x.io", "name": " Me ", "number": 492912345678,
        "has_password": false, "twofactor_email_enabled": true, "passkey_count": 2.9, "avatar": {"etag": "e7"}})"));
    EXPECT_EQ(account.id(), "a1");
    EXPECT_EQ(account.name(), " Me ");   // readers trim
    EXPECT_EQ(account.number(), 492912345678LL);
    EXPECT_FALSE(account.hasPassword());
    EXPECT_TRUE(account.twofactorEmailEnabled());
    EXPECT_EQ(account.passkeyCount(), 2);
    EXPECT_EQ(account.avatarEtag(), "e7");

    EXPECT_THROW(ApiAccount(json(R"({"number": "4929"})")).number(), DecodingFault);
    EXPECT_THROW(ApiAccount(json(R"({"has_password": "no"})")).hasPassword(), DecodingFault);
    EXPECT_THROW(ApiAccount(json(R"({"avatar": {"etag": 5}})")).avatarEtag(), DecodingFault);
    EXPECT_EQ(ApiAccount(json(R"({"avatar": {"etag": ""}})")).avatarEtag(), std::nullopt);
    EXPECT_EQ(ApiAccount(json(R"({"avatar": "e7"})")).avatarEtag(), std::nullopt);
}

TEST(AuthSessionFromJson, ReadsBothTokensAtOnce) {
    const auto session = AuthSession::fromJson(json(R"({"access_token": "A", "refresh_token": "R", "account": {}})"));
    EXPECT_EQ(session.accessToken, "A");
    EXPECT_EQ(session.refreshToken, "R");
    for (const char* answer : {R"({"access_token": "A"})", R"({"access_token": "A", "refresh_token": 7})",
                               R"({"access_token": null, "refresh_token": "R"})",
                               R"({"access_token": "A", "refresh_token": "R", "account": "a1"})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(AuthSession::fromJson(json(answer)), DecodingFault);
    }
}

TEST(LoginRequiresTwoFactorAnswer, OnlyTheJsonTrueAsksForASecondFactor) {
    EXPECT_EQ(LoginRequiresTwoFactor::fromAnswer(json(R"({"requires_2fa": "true"})")), std::nullopt);
    EXPECT_EQ(LoginRequiresTwoFactor::fromAnswer(json(R"({"requires_2fa": false})")), std::nullopt);

    const auto bare = LoginRequiresTwoFactor::fromAnswer(json(R"({"requires_2fa": true})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->challenge(), "");
    EXPECT_EQ(bare->methods(), QStringList{u"totp"_s});

    const auto empty = LoginRequiresTwoFactor::fromAnswer(json(R"({"requires_2fa": true, "challenge": "c1", "methods": []})"));
    EXPECT_EQ(empty->challenge(), "c1");
    EXPECT_EQ(empty->methods(), QStringList{u"totp"_s});

    for (const char* answer : {R"({"requires_2fa": true, "challenge": 5})", R"({"requires_2fa": true, "methods": "email"})",
                               R"({"requires_2fa": true, "methods": ["email", 2]})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(LoginRequiresTwoFactor::fromAnswer(json(answer)), DecodingFault);
    }
}

TEST(LoginRequiresTwoFactorPrompt, FollowsTheOfferedMethods) {
    struct Case { QStringList methods; bool totp; bool email; const char* prompt; };
    const Case cases[] = {
        {{u"totp"_s, u"email"_s}, true, true, "Enter the code from your authenticator app, or the one we emailed you."},
        {{u"email"_s}, false, true, "We emailed you a 6-digit code."},
        {{u"sms"_s}, false, false, "Enter the 6-digit code from your authenticator app."},
        {{}, true, false, "Enter the 6-digit code from your authenticator app."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.methods.join(u',').toStdString());
        const LoginRequiresTwoFactor login(u"c"_s, c.methods);
        EXPECT_EQ(login.hasTotp(), c.totp);
        EXPECT_EQ(login.hasEmail(), c.email);
        EXPECT_EQ(login.prompt(), QString::fromUtf8(c.prompt));
    }
}

TEST(TwoFactorSetupAndPasskey, ReadTheirKeys) {
    const TwoFactorSetup setup(json(R"({"otpauth_url": "otpauth://totp/x?secret=K", "secret": "K"})"));
    EXPECT_EQ(setup.otpauthUrl(), "otpauth://totp/x?secret=K");
    EXPECT_EQ(setup.secret(), "K");
    EXPECT_EQ(TwoFactorSetup(QJsonObject{}).secret(), "");

    EXPECT_EQ(ApiPasskey(json(R"({"name": "Laptop"})")).label(), "Laptop");
    EXPECT_EQ(ApiPasskey(json(R"({"label": null, "name": "Laptop"})")).label(), "Laptop");
    EXPECT_EQ(ApiPasskey(json(R"({"label": "Key", "name": "Laptop"})")).label(), "Key");
    EXPECT_THROW(ApiPasskey(json(R"({"label": 1, "name": "Laptop"})")).label(), DecodingFault);
    EXPECT_EQ(ApiPasskey(json(R"({"last_used_at": "2025-03-01T10:00:00Z"})")).lastUsedAt(),
              QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
}

TEST(ApiAccountSessionLabels, ReadTheUserAgent) {
    struct Case {
        const char* session;
        bool app;
        const char* osVersion;
        const char* model;
        const char* title;
        const char* detail;
    };
    const Case cases[] = {
        {R"j({"device_label": "RozorOdive/1.12.73 (Windows 11; Desktop-7)"})j", true, "Windows 11", "Desktop-7",
         "Desktop-7", "Orvane Cloud app · Windows 11"},
        {R"j({"device_label": "Orvane Cloud/2.0 ( Windows 10 ;; Study-PC ; x64)"})j", true, "Windows 10", "Study-PC",
         "Study-PC", "Orvane Cloud app · Windows 10"},
        {R"j({"device": "Pixel 8", "device_label": "RozorOdive/1.0 (Android 14; SDK 34)"})j", true, "Android 14", "",
         "Pixel 8", "Orvane Cloud app · Android 14"},
        {R"j({"device_label": "RozorOdive/1.0 )Windows 11; Desktop-7(", "os": "Windows"})j", true, "Windows", "",
         "RozorOdive/1.0 )Windows 11; Desktop-7(", "Orvane Cloud app · Windows"},
        {R"j({"device_label": "RozorOdive/1.0"})j", true, "", "", "RozorOdive/1.0", "Orvane Cloud app"},
        {R"j({"device_label": "Mozilla/5.0 (X11; Linux)", "client": "Firefox", "os": "Linux"})j", false, "Linux", "",
         "Mozilla/5.0 (X11; Linux)", "Firefox · Linux"},
        {R"j({"device_label": "RozorOdive (Windows 11; Desktop-7)", "os": "Windows"})j", false, "Windows", "",
         "RozorOdive (Windows 11; Desktop-7)", "Windows"},
        {R"j({"client": "Chrome"})j", false, "", "", "Unknown device", "Chrome"},
        {R"j({"device": "", "device_label": ""})j", false, "", "", "Unknown device", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        const ApiAccountSession session(json(c.session));
        EXPECT_EQ(session.isRozorOdiveApp(), c.app);
        EXPECT_EQ(session.osVersion(), QString::fromUtf8(c.osVersion));
        EXPECT_EQ(session.model(), QString::fromUtf8(c.model));
        EXPECT_EQ(session.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(session.detail(), QString::fromUtf8(c.detail));
    }
}

TEST(ApiAccountSessionFields, IdIsRequiredAndSignInsOptional) {
    EXPECT_THROW(ApiAccountSession(QJsonObject{}).id(), DecodingFault);
    const ApiAccountSession session(json(R"({"id": "s1", "current": true, "sign_ins": 3, "ip": "10.0.0.1"})"));
    EXPECT_EQ(session.id(), "s1");
    EXPECT_TRUE(session.current());
    EXPECT_EQ(session.signIns(), 3);
    EXPECT_EQ(session.ip(), "10.0.0.1");
    EXPECT_THROW(ApiAccountSession(json(R"({"sign_ins": "3"})")).signIns(), DecodingFault);
    EXPECT_THROW(ApiAccountSession(json(R"({"device_label": 3})")).title(), DecodingFault);
}

TEST(ApiDeviceLoginStartPoll, IntervalIsWholeSecondsAtLeastOne) {
    struct Case { const char* start; std::chrono::seconds interval; };
    const Case cases[] = {
        {R"({})", 2s},
        {R"({"poll_interval_seconds": null})", 2s},
        {R"({"poll_interval_seconds": "5"})", 2s},
        {R"({"poll_interval_seconds": 0})", 1s},
        {R"({"poll_interval_seconds": -5})", 1s},
        {R"({"poll_interval_seconds": 7.9})", 7s},
        {R"({"poll_interval_seconds": 1e300})", std::chrono::seconds(std::numeric_limits<int>::max())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(ApiDeviceLoginStart(json(c.start)).pollInterval(), c.interval);
    }
    const ApiDeviceLoginStart start(json(R"({"request_id": "r1", "device_secret": "s", "user_code": "ABCD",
        "verification_url": "https://x.io/approve", "expires_at": "2025-03-01T12:05:00Z"})"));
    EXPECT_EQ(start.userCode(), "ABCD");
    EXPECT_EQ(start.deviceSecret(), "s");
    EXPECT_TRUE(start.expiresAt().has_value());
}

TEST(ApiDeviceLoginPollAnswer, StatusAndSessionNeverFail) {
    struct Case { const char* poll; DeviceLoginStatus status; bool session; };
    const Case cases[] = {
        {R"({"status": "approved", "session": {"access_token": "A", "refresh_token": "R"}})", DeviceLoginStatus::approved, true},
        {R"({"status": "approved", "session": {"access_token": "A", "refresh_token": 5}})", DeviceLoginStatus::approved, false},
        {R"({"status": "approved", "session": {"access_token": "A", "refresh_token": "R", "account": 1}})",
         DeviceLoginStatus::approved, false},
        {R"({"status": "approved", "session": "A"})", DeviceLoginStatus::approved, false},
        {R"({"status": "denied"})", DeviceLoginStatus::denied, false},
        {R"({"status": "Approved"})", DeviceLoginStatus::pending, false},
        {R"({"status": 1})", DeviceLoginStatus::pending, false},
        {R"({})", DeviceLoginStatus::pending, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poll);
        const ApiDeviceLoginPoll poll(json(c.poll));
        EXPECT_EQ(poll.status(), c.status);
        EXPECT_EQ(poll.session().has_value(), c.session);
    }
    EXPECT_EQ(ApiDeviceLoginPoll(json(R"({"session": {"access_token": "A", "refresh_token": "R"}})")).session()->refreshToken,
              "R");
}

TEST(ApiDeviceLoginRequestPlatform, KnownPlatformsInTheirOwnSpelling) {
    struct Case { const char* platform; const char* label; };
    const Case cases[] = {
        {"windows", "Windows"}, {"MacOS", "macOS"}, {"MACOS", "macOS"}, {"linux", "Linux"},
        {"Android", "Android"}, {"IOS", "iOS"},     {"ChromeOS", "ChromeOS"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        QJsonObject request{{"client"_L1, QJsonObject{{"platform"_L1, QString::fromUtf8(c.platform)}}}};
        EXPECT_EQ(ApiDeviceLoginRequest(request).platformLabel(), QString::fromUtf8(c.label));
    }
}

TEST(ApiDeviceLoginRequestClient, ClientObjectIsStrict) {
    const ApiDeviceLoginRequest request(json(R"({"user_code": "ABCD", "client": {"name": "Orvane Cloud", "version": "1.2"},
        "location": "Berlin"})"));
    EXPECT_EQ(request.clientName(), "Orvane Cloud");
    EXPECT_EQ(request.clientVersion(), "1.2");
    EXPECT_EQ(request.clientPlatform(), "");
    EXPECT_TRUE(request.isPending());
    EXPECT_FALSE(ApiDeviceLoginRequest(json(R"({"status": "approved"})")).isPending());
    EXPECT_EQ(ApiDeviceLoginRequest(json(R"({"client": null})")).clientName(), "");
    EXPECT_THROW(ApiDeviceLoginRequest(json(R"({"client": "desktop"})")).clientName(), DecodingFault);
}

TEST(ApiAppReleaseKeys, EarlierKeysWinAndAWrongKindIsAFault) {
    EXPECT_EQ(ApiAppRelease(json(R"({"latest_version": null, "latest": "1.13.0", "max_version": "9"})")).latest(), "1.13.0");
    EXPECT_EQ(ApiAppRelease(json(R"({"latest_version": "1.14", "latest": "1.13.0"})")).latest(), "1.14");
    EXPECT_EQ(ApiAppRelease(json(R"({"max_version": "2.0"})")).latest(), "2.0");
    EXPECT_EQ(ApiAppRelease(QJsonObject{}).latest(), "");
    EXPECT_THROW(ApiAppRelease(json(R"({"latest_version": 1.14, "latest": "1.13.0"})")).latest(), DecodingFault);

    EXPECT_EQ(ApiAppRelease(json(R"({"minimum_version": "1.10"})")).minimum(), "1.10");
    EXPECT_THROW(ApiAppRelease(json(R"({"min_version": false, "minimum": "1.0"})")).minimum(), DecodingFault);

    EXPECT_EQ(ApiAppRelease(json(R"({"store_url": "https://x.io/s"})")).url(), "https://x.io/s");
    EXPECT_EQ(ApiAppRelease(QJsonObject{}).url(), std::nullopt);
    EXPECT_THROW(ApiAppRelease(json(R"({"url": [], "store_url": "https://x.io/s"})")).url(), DecodingFault);

    const ApiAppRelease release(json(R"({"size": 1048576.0, "sha256": "ab", "message": "Fixes"})"));
    EXPECT_EQ(release.size(), 1048576);
    EXPECT_EQ(release.sha256(), "ab");
    EXPECT_EQ(release.message(), "Fixes");
    EXPECT_THROW(ApiAppRelease(json(R"({"size": "1 MB"})")).size(), DecodingFault);
}

TEST(ApiLegalDocumentAndDeletion, TitleFallsBackToTheKey) {
    EXPECT_EQ(ApiLegalDocument(json(R"({"key": "terms"})")).title(), "terms");
    EXPECT_EQ(ApiLegalDocument(json(R"({"key": "terms", "title": "Terms of Service"})")).title(), "Terms of Service");
    EXPECT_EQ(ApiLegalDocument(json(R"({"key": "terms"})")).url(), "");
    EXPECT_EQ(ApiAccountDeletion(json(R"({"devices_deleting": 3})")).devicesDeleting(), 3);
    EXPECT_EQ(ApiAccountDeletion(json(R"({"devices_deleting": "3"})")).devicesDeleting(), 0);
}
