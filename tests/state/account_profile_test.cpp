#include "api/rozorodive_api.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "state/sign_in_area.h"
#include "storage/local_store.h"

#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

using namespace test;

namespace {

class AccountProfile : public StandinClientTest {
protected:
    void signIn(const QString& email) {
        // An empty result means no second factor was asked, so this helper suits only accounts
        // that sign in by password alone.
        ASSERT_FALSE(run(state.signInArea().signIn(email, QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, std::chrono::seconds(10)));
    }
    int requestsTo(const QString& method, const QString& path) {
        return standin().sentCount(method, path);
    }
    static QJsonObject answer(int status, const QJsonObject& body) { return {{"status", status}, {"body", body}}; }

    TestClock clock;
    LoopTurnAtEnd turn;
    RozorOdiveApi api;
    AppState state{api};
};

}  // namespace

TEST_F(AccountProfile, ANameIsSentTrimmedAndKeptHereWhenTheServiceHasNoRoute) {
    signIn(QStringLiteral("demo@orvane.example"));
    // True says that the service took the name; false, as below, that it is kept only by this
    // client.
    EXPECT_TRUE(run(state.accounts().updateProfileName(QStringLiteral("  Ada Lovelace  "))));
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));
    run(state.accounts().loadAccount());
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));   // the service kept it

    const QJsonObject missing{{"error", QJsonObject{{"code", "unknown"}, {"message", "No such route"}}}};
    standin().script("PATCH", "/v1/account", {answer(404, missing)});
    // A 404 with the code "unknown" stands for a service without this route. The trimmed name is
    // then kept locally and no exception reaches the caller.
    EXPECT_FALSE(run(state.accounts().updateProfileName(QStringLiteral(" Grace "))));
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Grace"));

    const QJsonObject refused{{"error", QJsonObject{{"code", "invalid_name"}, {"message", "No"}}}};
    standin().script("PATCH", "/v1/account", {answer(400, refused)});
    // Other refusals do reach the caller, and the name stays as it was before the attempt.
    EXPECT_THROW(run(state.accounts().updateProfileName(QStringLiteral("x"))), ApiException);
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Grace"));
}

TEST_F(AccountProfile, ADateOfBirthLiftsTheRequirementOnceAndThenIsLocked) {
    signIn(QStringLiteral("birthday@orvane.example"));
    ASSERT_TRUE(state.accounts().dateOfBirthRequired());
    run(state.accounts().setDateOfBirth(QDate(1990, 3, 7)));
    EXPECT_FALSE(state.accounts().dateOfBirthRequired());
    try {
        // The date differs from the first, so this is a real attempt at a change and not a repeat
        // of the same value.
        run(state.accounts().setDateOfBirth(QDate(1991, 3, 7)));
        ADD_FAILURE() << "a second date was taken";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("date_of_birth_locked"));
    }
    EXPECT_FALSE(state.accounts().dateOfBirthRequired());
}

// Holds an answer back, signs out, and then lets the answer land. Each case would leave a visible
// trace if it were applied: a success carries the name "Someone Else", and the missing route would
// otherwise make the client keep "Late Name" by itself.
TEST_F(AccountProfile, AnAnswerThatLandsAfterSignOutChangesNothing) {
    const QJsonObject otherName{{"account", QJsonObject{{"id", "acc_birthday"}, {"name", "Someone Else"}, {"email", "birthday@orvane.example"}}}};
    const QJsonObject missing{{"error", QJsonObject{{"code", "unknown"}, {"message", "No such route"}}}};
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        QJsonObject answer;
        // Wrapping the call in a coroutine without a result gives the cases one common type,
        // although updateProfileName returns a bool.
        std::function<QCoro::Task<>(AccountsArea&)> start;
    };
    const Case cases[] = {
        {"date of birth", "PUT", "/v1/account/date-of-birth", answer(200, otherName),
         [](AccountsArea& a) -> QCoro::Task<> { co_await a.setDateOfBirth(QDate(1990, 3, 7)); }},
        {"name, renamed", "PATCH", "/v1/account", answer(200, otherName),
         [](AccountsArea& a) -> QCoro::Task<> { co_await a.updateProfileName(QStringLiteral("Late Name")); }},
        {"name, no route", "PATCH", "/v1/account", answer(404, missing),
         [](AccountsArea& a) -> QCoro::Task<> { co_await a.updateProfileName(QStringLiteral("Late Name")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QStringLiteral("birthday@orvane.example"));
        QJsonObject held = c.answer;
        // The 200 ms keep the request open long enough for the sign-out to overtake it.
        held.insert("delay_ms", 200);
        standin().script(c.method, c.path, {held});
        // The call starts the request at once; awaiting it is put off until after the sign-out.
        auto pending = c.start(state.accounts());
        run(state.signOutApp(true));
        // The values to compare are read after the sign-out, because that changes them itself. The
        // stored account cards are included, as a late answer could be written there as well as
        // into the state.
        const std::optional<QString> cardsBefore = run(LocalStore::read(LocalStore::accountCards));
        const QString nameBefore = state.accounts().accountName();
        const bool birthBefore = state.accounts().dateOfBirthRequired();
        // A task that threw would fail the test here, so the late answer has to be dropped
        // quietly.
        run(std::move(pending));
        // Lets work still queued in the event loop run, so that a delayed change could not slip
        // past the checks.
        drainEvents();
        EXPECT_FALSE(state.signedIn());
        EXPECT_EQ(state.accounts().accountName(), nameBefore);
        EXPECT_EQ(state.accounts().dateOfBirthRequired(), birthBefore);
        EXPECT_EQ(run(LocalStore::read(LocalStore::accountCards)), cardsBefore);
        // Proves that the request really went out; otherwise the checks above would pass without
        // testing anything.
        EXPECT_EQ(requestsTo(c.method, c.path), 1);
        // Clears the log for the next round. The last two cases share a method and path, so
        // without this the third would count 2 requests.
        standin().reset();
    }
}

TEST_F(AccountProfile, LegalDocumentsFillMissingAddressesAndFallBackToTheBuiltInThree) {
    const QString site = Site::webBase();
    // Each entry lacks something different: the second its address, the third its title and
    // address, the last its key.
    const QJsonArray listed{
        QJsonObject{{"key", "terms"}, {"title", "Terms"}, {"url", "https://legal.example/terms"}},
        QJsonObject{{"key", "privacy"}, {"title", "Privacy"}},
        QJsonObject{{"key", "cookies"}},
        QJsonObject{{"title", "No key"}, {"url", "https://legal.example/none"}},
    };
    // The two answers are used in turn: the failure for the first call, the list for the second.
    standin().script("GET", "/v1/legal", {answer(500, {{"error", QJsonObject{{"code", "server_error"}, {"message", "Down"}}}}),
                                          answer(200, {{"documents", listed}})});
    // A failure answers the built-in list, and the next call asks again.
    EXPECT_EQ(run(state.content().legalDocuments()), ContentArea::builtInLegalDocuments());
    // A missing title becomes the key. A missing address is filled from the site: "privacy" gets
    // its own page, and "cookies" the terms page. The entry without a key is dropped.
    const QList<LegalDocument> expected{
        {"terms", "Terms", "https://legal.example/terms"},
        {"privacy", "Privacy", site + "/privacy"},
        {"cookies", "cookies", site + "/terms"},
    };
    EXPECT_EQ(run(state.content().legalDocuments()), expected);
    // Kept for the life of the process.
    EXPECT_EQ(run(state.content().legalDocuments()), expected);
    // Three calls made two requests: the failure was not kept, while the list was and answered the
    // third call.
    EXPECT_EQ(requestsTo("GET", "/v1/legal"), 2);
    EXPECT_EQ(ContentArea::builtInLegalDocuments().size(), 3);
}

TEST_F(AccountProfile, APictureOfNoKnownKindIsRefusedBeforeAnythingIsSent) {
    signIn(QStringLiteral("demo@orvane.example"));
    try {
        // The kind is judged before sending, so the exception, its status of 400 included, is made
        // by the client in the same form as a refusal from the service.
        run(state.accounts().uploadAvatar(QByteArray("just text"), QStringLiteral("notes.txt")));
        ADD_FAILURE() << "unknown bytes were taken";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unsupported_image"));
        EXPECT_EQ(error.message(), QStringLiteral("Choose a PNG or JPEG photo."));
        EXPECT_EQ(error.status(), 400);
        EXPECT_FALSE(error.retryable());
    }
    EXPECT_EQ(requestsTo("POST", "/v1/account/avatar"), 0);
    EXPECT_FALSE(state.accounts().avatarBytes());
}

TEST_F(AccountProfile, AnUploadedPictureIsKeptUntilTheServiceCopyArrivesAndRemovingClearsIt) {
    signIn(QStringLiteral("demo@orvane.example"));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    run(state.accounts().uploadAvatar(png, QStringLiteral("me.png")));
    EXPECT_EQ(requestsTo("POST", "/v1/account/avatar"), 1);
    ASSERT_TRUE(state.accounts().avatarEtag());
    // The bytes are there as soon as the upload returns, so the picture can be shown without
    // waiting for a download.
    EXPECT_EQ(state.accounts().avatarBytes(), png);
    // The bytes carry a tag of their own. Once it equals the account's tag, the copy held is the
    // one fetched from the service.
    ASSERT_TRUE(waitUntil([&] { return state.accounts().avatarBytesEtag() == state.accounts().avatarEtag(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(state.accounts().avatarBytes(), png);   // the service serves what it was sent
    run(state.accounts().removeAvatar());
    EXPECT_FALSE(state.accounts().avatarBytes());
    EXPECT_FALSE(state.accounts().avatarEtag());
    EXPECT_FALSE(state.accounts().avatarBytesEtag());
}

TEST_F(AccountProfile, AnEmailChangeSendsTheAddressTrimmedAndItsCodeMovesTheAccount) {
    signIn(QStringLiteral("demo@orvane.example"));
    // The address has blanks around it and the password one in front. Only the address may be
    // trimmed, since a blank can be part of a password.
    EXPECT_THROW(run(state.accounts().beginEmailChange(QStringLiteral("  new@orvane.example "), std::nullopt, std::nullopt,
                                                       QStringLiteral(" demo-password"))),
                 ApiException);
    const QJsonObject sent = standin().lastSent({}, QStringLiteral("/v1/account/email/change"));


    EXPECT_EQ(sent.value("body").toObject().value("new_email").toString(), QStringLiteral("new@orvane.example"));
    EXPECT_EQ(sent.value("status").toInt(), 401);   // the password went as typed, blank and all
    // The same address with the right password is accepted, so the blank alone caused the refusal.
    // The account keeps its old address until the code is confirmed.
    run(state.accounts().beginEmailChange(QStringLiteral("new@orvane.example"), std::nullopt, std::nullopt,
                                          QStringLiteral("demo-password")));
    run(state.accounts().confirmEmailChange(QStringLiteral("123456")));
    EXPECT_EQ(state.accounts().accountEmail(), QStringLiteral("new@orvane.example"));
    EXPECT_TRUE(state.accounts().emailVerified());
}
