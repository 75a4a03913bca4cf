#include "auth/google_browser_sign_in.h"

#include "auth/google_auth.h"
#include "auth/google_auth_failure.h"
#include "auth/google_desktop_auth.h"
#include "site.h"
#include "support/browser_player.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <variant>

namespace {

const QString demoEmail = QStringLiteral("demo@orvane.example");

// How a sign-in ended: its token, none, or its failure.
struct Outcome {
    // At most one of the two is set. Both stay empty when the sign-in was denied, cancelled or
    // replaced by a newer one.
    std::optional<QString> idToken;
    std::optional<GoogleAuthFailure> failure;
};

// Runs the event loop until the sign-in's future finishes and turns a thrown GoogleAuthFailure
// into a value, so a test can check failure and success alike. An exception of another type is not
// caught here.
Outcome outcomeOf(const std::shared_ptr<GoogleBrowserSignIn>& signIn) {
    // The lambda captures nothing and takes the future by value, so the coroutine frame holds all
    // it needs while suspended.
    auto wait = [](QFuture<std::optional<QString>> result) -> QCoro::Task<Outcome> {
        try {
            co_return Outcome{co_await result, std::nullopt};
        } catch (const GoogleAuthFailure& failure) {
            co_return Outcome{std::nullopt, failure};
        }
    };
    return test::run(wait(signIn->result()));
}

// No log line holds any of `secrets` (the empty ones aside).
void expectNoneLogged(const test::LogCapture& log, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // Every string contains the empty one, so an absent parameter would otherwise fail on the
        // first log line.
        if (secret.isEmpty()) continue;
        for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// What of an authorization address must stay out of the log: its query whole, and its state and
// nonce as sent and decoded.
QStringList secretsOf(const QUrl& authorization) {
    const QUrlQuery query(authorization);
    QStringList secrets{authorization.query(QUrl::FullyEncoded)};
    // The two forms can differ, as n%2B1 and n+1 do, and a log line could hold either. An absent
    // parameter adds an empty string, which expectNoneLogged skips.
    for (const char* key : {"state", "nonce", "code_challenge"}) {
        secrets << query.queryItemValue(QLatin1String(key), QUrl::FullyEncoded)
                << query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    }
    return secrets;
}

// The redirect address is itself a query value, so it is decoded fully before it is parsed; with
// its colons still escaped no port would be found. QUrl gives -1 for a missing port, which would
// come out here as 65535.
quint16 loopbackPortOf(const QUrl& authorization) {
    const QUrl redirect(QUrlQuery(authorization).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    return quint16(redirect.port());
}

class GoogleBrowserSignInTest : public test::StandinTest {
protected:
    void SetUp() override {
        test::StandinTest::SetUp();
        const QString google = standin().url().toString() + QStringLiteral("/google");
        Site::overrideGoogleForTests(google + QStringLiteral("/o/oauth2/v2/auth"), google + QStringLiteral("/token"));
    }
    void TearDown() override {
        // The drain lets work the sign-in left queued finish while the clock and the browser
        // player still exist, as members are destroyed only after TearDown.
        Site::overrideGoogleForTests({}, {});
        test::drainEvents();
    }
    // The requests that reached the stand-in's token endpoint.
    QJsonArray tokenRequests() {
        QJsonArray found;
        for (const QJsonObject& request : standin().sent({}, QStringLiteral("/google/token"))) found.append(request);
        return found;

    }

    // Members are built before SetUp runs, so the replaced clock and the player are in place
    // before a test can start a sign-in.
    TestClock clock;
    test::BrowserPlayer browser;
};

TEST_F(GoogleBrowserSignInTest, TheTokenComesBackAndThePortClosesBehindIt) {
    // Capturing begins before the start, so the log check covers the whole flow from opening the
    // browser to the token.
    const test::LogCapture log;
    const auto signIn = GoogleAuth::startInBrowser();
    browser.waitForOpened();
    const QUrl location = browser.consent(demoEmail);
    const test::BrowserPage page = browser.visit(location);
    const Outcome outcome = outcomeOf(signIn);
    ASSERT_TRUE(outcome.idToken.has_value()) << (outcome.failure ? outcome.failure->cause().toStdString() : "none");
    // Late log lines and the closing of the port go through the event loop, so both are looked at
    // only after it has run dry.
    test::drainEvents();
    const QUrlQuery redirect(location);
    expectNoneLogged(log, secretsOf(browser.opened().first()) +
                              QStringList{redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyEncoded),
                                          redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                                          *outcome.idToken});
    EXPECT_EQ(GoogleDesktopAuth::claimsOf(*outcome.idToken)->value("email").toString(), demoEmail);

    EXPECT_EQ(page.status, 200);
    // The address of this page carries the code, so neither a cache nor a Referer header should
    // keep or pass on anything of it.
    EXPECT_EQ(page.header("cache-control"), "no-store");
    EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.text().contains(QStringLiteral("Signed in to Orvane Cloud")));
    EXPECT_TRUE(test::BrowserPlayer::refused(loopbackPortOf(browser.opened().first())));

    // The exchange went out on a client of its own: no bearer, whatever the service holds.
    const QJsonArray exchanges = tokenRequests();
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_FALSE(exchanges.first().toObject().value("headers").toObject().contains("authorization"));
    EXPECT_EQ(exchanges.first().toObject().value("status").toInt(), 200);
}

TEST_F(GoogleBrowserSignInTest, SideRequestsAndStaleRedirectsLeaveItWaiting) {
    const auto signIn = GoogleAuth::startInBrowser();
    const QUrl location = browser.consent(demoEmail);
    ASSERT_FALSE(location.isEmpty());
    // Same host and port as the true redirect but another path, as when a browser asks for a site
    // icon by itself. It gets an empty 404 and must not end the wait.
    QUrl icon = location;
    icon.setPath(QStringLiteral("/favicon.ico"));
    icon.setQuery(QString());
    const test::BrowserPage iconPage = browser.visit(icon);
    EXPECT_EQ(iconPage.status, 404);
    EXPECT_TRUE(iconPage.body.isEmpty());
    EXPECT_FALSE(signIn->done());

    // The code in this address is genuine and only the state is replaced, so the 400 can come from
    // nothing but the state. No token request may follow, or the code would be spent before the
    // true redirect arrives.
    QUrl stale = location;
    QUrlQuery query(location);
    query.removeQueryItem(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("an-earlier-sign-in"));
    stale.setQuery(query);
    const test::BrowserPage stalePage = browser.visit(stale);
    EXPECT_EQ(stalePage.status, 400);
    EXPECT_TRUE(stalePage.text().contains(QStringLiteral("This sign-in has ended")));
    EXPECT_FALSE(signIn->done());
    EXPECT_TRUE(tokenRequests().isEmpty());

    // The port is still open after both side requests, and the untouched redirect completes the
    // sign-in.
    EXPECT_EQ(browser.visit(location).status, 200);
    EXPECT_TRUE(outcomeOf(signIn).idToken.has_value());
}

TEST_F(GoogleBrowserSignInTest, GooglesRefusalsAreWorded) {
    // The message is what the person reads, in the failure and on the page; the cause is the
    // technical detail behind it. A null cause means the row doesn't check it.
    struct Case {
        const char* name;
        const char* route;   // what is scripted: "google/authorize" or "google/token"
        QJsonObject script;
        const char* message;
        const char* cause;
    };
    const char* refused = "Google refused the sign-in. Try again.";
    const char* turnedAway = "Google turned this app away. Its Google sign-in settings are wrong. Please report it.";
    // The cause joins the step, the status if there was one, and Google's error: status 400 with
    // invalid_grant gives "token endpoint 400 invalid_grant". A client error, invalid_client or
    // unauthorized_client, blames the app's settings, while invalid_grant and server_error ask for
    // another try. In the last row the carriage return, the line feed and the escape each become
    // U+FFFD, written here as the bytes EF BF BD.
    const Case cases[] = {
        {"token refused", "google/token", {{"status", 400}, {"error", "invalid_grant"}}, refused, "token endpoint 400 invalid_grant"},
        {"token client", "google/token", {{"status", 401}, {"error", "invalid_client"}}, turnedAway, "token endpoint 401 invalid_client"},
        {"no token", "google/token", {{"no_token", true}},
         "Google signed you in but issued no token. This build is misconfigured. Please report it.", nullptr},
        {"foreign nonce", "google/token", {{"nonce", "someone-else"}}, "Google's answer didn't match this sign-in. Try again.", nullptr},
        {"redirect client", "google/authorize", {{"error", "unauthorized_client"}}, turnedAway, "authorization unauthorized_client"},
        {"redirect other", "google/authorize", {{"error", "server_error"}}, refused, "authorization server_error"},
        // Whoever reaches the port chooses this text: no line breaks into the log.
        {"redirect unprintable", "google/authorize", {{"error", "bad\r\nline\u001b"}}, refused,
         "authorization bad\xEF\xBF\xBD\xEF\xBF\xBDline\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().control(QString::fromLatin1(c.route), c.script);
        const auto signIn = GoogleAuth::startInBrowser();
        const test::BrowserPage page = browser.signInAs(demoEmail);
        const Outcome outcome = outcomeOf(signIn);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->message(), QString::fromUtf8(c.message));
        if (c.cause) EXPECT_EQ(outcome.failure->cause(), QString::fromUtf8(c.cause));
        // The loopback request itself succeeded, so the status is 200 and only the text tells of
        // the failure.
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.text().contains(QStringLiteral("Couldn't sign you in")));
        EXPECT_TRUE(page.text().contains(QString::fromUtf8(c.message)));
    }
}

TEST_F(GoogleBrowserSignInTest, DenyingAtGoogleEndsWithNothing) {
    const auto signIn = GoogleAuth::startInBrowser();
    const test::BrowserPage page = browser.signInAs(QString());   // "Cancel" on the consent page
    const Outcome outcome = outcomeOf(signIn);
    EXPECT_FALSE(outcome.idToken.has_value());
    EXPECT_FALSE(outcome.failure.has_value());
    // The flag stands for cancel() called in the app. Denying on Google's page ends the sign-in
    // just as quietly but must leave it unset.
    EXPECT_FALSE(signIn->cancelledByUser());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.text().contains(QStringLiteral("Sign-in cancelled")));
}

TEST_F(GoogleBrowserSignInTest, ATokenThatComesAfterCancelIsDroppedAndTheTabToldSo) {
    const auto signIn = GoogleAuth::startInBrowser();
    standin().control(QStringLiteral("google/token"), QJsonObject{{"delay_ms", 5000}});
    const QUrl location = browser.consent(demoEmail);
    // Sending doesn't wait for the page, which can't come before the exchange has ended; a plain
    // visit would block here.
    test::PendingPage tab = browser.send(location);
    // Cancelling before the request is out would test a cancel without an exchange, so no token
    // could arrive late.
    ASSERT_TRUE(test::waitUntil([&] { return !tokenRequests().isEmpty(); }));
    signIn->cancel();
    const Outcome outcome = outcomeOf(signIn);
    EXPECT_FALSE(outcome.idToken.has_value());
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_TRUE(signIn->cancelledByUser());
    // Cancelling ends the future at once, but the tab stays open until the exchange has its
    // answer.
    EXPECT_FALSE(tab.answered());

    // Now the token arrives after all. It changes nothing in the outcome, and the tab learns that
    // the app has moved on.
    standin().advance(std::chrono::milliseconds(5000));
    const test::BrowserPage page = tab.wait();
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.text().contains(QStringLiteral("The app stopped waiting for this sign-in. Go back to it and start again.")));
}

TEST_F(GoogleBrowserSignInTest, FiveMinutesOnTheClockEndIt) {
    const auto signIn = GoogleAuth::startInBrowser();
    // The port is read while the sign-in still waits, so that its closing can be checked after the
    // time is up.
    const quint16 port = loopbackPortOf(browser.waitForOpened());
    // One second short of the limit it must still be waiting, and the last second ends it with a
    // failure, unlike a cancel, which ends with nothing.
    clock.advance(GoogleBrowserSignIn::timeLimit - std::chrono::seconds(1));
    EXPECT_FALSE(signIn->done());
    clock.advance(std::chrono::seconds(1));
    const Outcome outcome = outcomeOf(signIn);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->message(), QStringLiteral("Google sign-in timed out. Try again when you are ready."));
    test::drainEvents();
    EXPECT_TRUE(test::BrowserPlayer::refused(port));
}

TEST_F(GoogleBrowserSignInTest, TheExchangeIsBoundedOnTheClock) {
    const auto signIn = GoogleAuth::startInBrowser();
    standin().control(QStringLiteral("google/token"), QJsonObject{{"delay_ms", 60000}});
    test::PendingPage tab = browser.send(browser.consent(demoEmail));
    // The limit counts from the exchange, so the request has to be under way before the clock is
    // moved.
    ASSERT_TRUE(test::waitUntil([&] { return !tokenRequests().isEmpty(); }));
    clock.advance(GoogleDesktopAuth::headLimit);
    const Outcome outcome = outcomeOf(signIn);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->message(), QStringLiteral("Couldn't reach Google. Check your connection and try again."));
    EXPECT_EQ(tab.wait().status, 200);
}

TEST_F(GoogleBrowserSignInTest, NoBrowserOrNoTokenEndpointFails) {
    // The player still records the address it refuses to open, which is how the test knows which
    // values to look for in the log.
    browser.refuseToOpen(true);
    {
        const test::LogCapture log;
        const Outcome unopened = outcomeOf(GoogleAuth::startInBrowser());
        ASSERT_TRUE(unopened.failure.has_value());
        EXPECT_EQ(unopened.failure->message(),
                  QStringLiteral("Couldn't open your browser for Google sign-in. Check that a default browser is set, then try again."));
        test::drainEvents();
        ASSERT_EQ(browser.opened().size(), 1);
        EXPECT_FALSE(log.lines().isEmpty());   // the failure itself is logged
        expectNoneLogged(log, secretsOf(browser.opened().first()));
    }

    browser.refuseToOpen(false);
    Site::overrideGoogleForTests(standin().url().toString() + QStringLiteral("/google/o/oauth2/v2/auth"),
                                 QStringLiteral("http://127.0.0.1:1/token"));   // nothing listens there
    const auto signIn = GoogleAuth::startInBrowser();
    const test::BrowserPage page = browser.signInAs(demoEmail);
    const Outcome unreachable = outcomeOf(signIn);
    ASSERT_TRUE(unreachable.failure.has_value());
    EXPECT_EQ(unreachable.failure->message(), QStringLiteral("Couldn't reach Google. Check your connection and try again."));
    EXPECT_EQ(page.status, 200);
}

TEST_F(GoogleBrowserSignInTest, AnotherStartEndsTheFirstWithNothing) {
    const auto first = GoogleAuth::startInBrowser();
    const quint16 firstPort = loopbackPortOf(browser.waitForOpened());
    // A new start takes over from the one before it: the first ends without token or failure and
    // gives up its port, while the second goes on waiting.
    const auto second = GoogleAuth::startInBrowser();
    const Outcome outcome = outcomeOf(first);
    EXPECT_FALSE(outcome.idToken.has_value());
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_FALSE(second->done());
    test::drainEvents();
    EXPECT_TRUE(test::BrowserPlayer::refused(firstPort));

    // The count covers the whole test, so 2 means the second sign-in's address has been opened as
    // well.
    browser.waitForOpened(2);
    EXPECT_EQ(browser.signInAs(demoEmail).status, 200);
    EXPECT_TRUE(outcomeOf(second).idToken.has_value());
}

TEST_F(GoogleBrowserSignInTest, OpeningAgainUsesTheSameAddressUntilDone) {
    const auto signIn = GoogleAuth::startInBrowser();
    const QUrl first = browser.waitForOpened();
    // The same address means the same state, nonce and port, so a redirect from either tab fits
    // this sign-in.
    EXPECT_TRUE(test::run(signIn->openAgain()));
    EXPECT_EQ(browser.waitForOpened(2), first);
    signIn->cancel();
    // Once the sign-in is over the call reports false and opens nothing, so the count stays at 2.
    EXPECT_FALSE(test::run(signIn->openAgain()));
    EXPECT_EQ(browser.opened().size(), 2);
}

}  // namespace
