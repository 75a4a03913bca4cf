#include "api/card_tokenizer.h"
#include "models/card_details.h"
#include "site.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/standin_fixture.h"

#include <QJsonDocument>

using test::run;
using test::ScriptedResponse;
using test::ScriptedServer;

namespace {

const QString testKey = QStringLiteral("pk_test_standin_51Orvane");   // the stand-in's seed key

CardDetails visa(const QString& number = QStringLiteral("4242 4242 4242 4242")) {
    return CardDetails{number, QStringLiteral("03/29"), QStringLiteral("123"), QStringLiteral("  ")};
}

// The message a tokenisation refused with; "" when it succeeded or failed otherwise.
QString declined(CardDetails details) {
    try {
        run(CardTokenizer::tokenize(std::move(details)));
    } catch (const CardDeclined& error) {
        return error.message();
    }
    return {};
}

class CardTokenizerTest : public ::testing::Test {
protected:
    void SetUp() override { CardTokenizer::setPublishableKey(testKey); }
    void TearDown() override {
        CardTokenizer::setPublishableKey(std::nullopt);
        Site::overrideForTests({});
    }
    void providerAt(const QString& base) {
        Site::Overrides provider;
        provider.paymentProviderBase = base;
        Site::overrideForTests(provider);
    }
};

class ScriptedProvider : public CardTokenizerTest {
protected:
    void SetUp() override {
        CardTokenizerTest::SetUp();
        providerAt(server.url().toString());
    }
    void answer(int status, const QByteArray& body, const QByteArray& type = "application/json") {
        ScriptedResponse response;
        response.status = status;
        response.body = body;
        response.headers = {{"content-type", type}};
        server.enqueue("/v1/payment_methods", response);
    }
    ScriptedServer server;
};

}  // namespace

TEST_F(ScriptedProvider, SendsTheCardAsAFormWithTheKeyAndNothingOfTheService) {
    answer(200, R"({"id": "pm_1", "card": {"brand": "visa", "last4": "4242"}})");
    const CardToken token = run(CardTokenizer::tokenize(visa()));
    EXPECT_EQ(token.id, "pm_1");
    EXPECT_EQ(token.brand, "visa");
    EXPECT_EQ(token.last4, "4242");
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest& sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path(), "/v1/payment_methods");
    // Month without a leading zero, four-digit year, no postcode field for a blank one.
    EXPECT_EQ(sent.body, "type=card&card%5Bnumber%5D=4242424242424242&card%5Bexp_month%5D=3&card%5Bexp_year%5D=2029"
                         "&card%5Bcvc%5D=123");
    EXPECT_EQ(sent.header("authorization"), "Bearer " + testKey.toUtf8());
    EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_FALSE(sent.headers.contains("idempotency-key"));
    EXPECT_FALSE(sent.headers.contains("x-device-id"));
}

TEST_F(ScriptedProvider, APostcodeIsSentTrimmedAndEncoded) {
    answer(200, R"({"id": "pm_1"})");
    CardDetails details = visa();
    details.postalCode = QStringLiteral(" SW1A 1AA ");
    run(CardTokenizer::tokenize(details));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().body.endsWith("&billing_details%5Baddress%5D%5Bpostal_code%5D=SW1A%201AA"));
}

TEST_F(ScriptedProvider, ASuccessWithoutACardTakesTheBrandAndLastFourTyped) {
    answer(200, R"({"id": "pm_2"})");
    const CardToken token = run(CardTokenizer::tokenize(visa(QStringLiteral("4000 0566 5566 5556"))));
    EXPECT_EQ(token.brand, "Visa");
    EXPECT_EQ(token.last4, "5556");
}

TEST_F(ScriptedProvider, RefusalsAndOddAnswersGiveTheirMessages) {
    struct Case { int status; QByteArray body; QByteArray type; const char* message; };
    const Case cases[] = {
        {402, R"({"error": {"message": "Your card was declined."}})", "application/json", "Your card was declined."},
        {402, R"({"error": {"code": "card_declined"}})", "application/json", "That card was not accepted."},
        {400, R"({})", "application/json", "That card was not accepted."},
        {502, "<html><body>Bad gateway</body></html>", "text/html", "The payment provider gave an unclear answer."},
        {200, "<html>ok</html>", "text/html", "The payment provider gave an unclear answer."},
        {200, R"([1, 2])", "application/json", "The payment provider gave an unclear answer."},
        {200, R"({"card": {"brand": "visa"}})", "application/json", "The payment provider gave an unclear answer."},
        // A redirect is never followed: the card would go where the answer points.
        {302, "", "text/plain", "The payment provider gave an unclear answer."},
        // Only a 2xx is an answer, whatever a 3xx carries.
        {303, R"({"id": "pm_3"})", "application/json", "The payment provider gave an unclear answer."},
        {304, R"({"id": "pm_3", "card": {"brand": "visa", "last4": "4242"}})", "application/json",
         "The payment provider gave an unclear answer."},
        {399, R"({"id": "pm_3"})", "application/json", "The payment provider gave an unclear answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        answer(c.status, c.body, c.type);
        EXPECT_EQ(declined(visa()), c.message);
    }
}

TEST_F(ScriptedProvider, ARedirectElsewhereIsNotFollowedNorAccepted) {
    ScriptedResponse redirect;
    redirect.status = 307;
    redirect.body = R"({"id": "pm_elsewhere"})";
    redirect.headers = {{"content-type", "application/json"}, {"location", server.url().toString().toUtf8() + "/collect"}};
    server.enqueue("/v1/payment_methods", redirect);
    server.enqueue("/collect", ScriptedResponse{});
    EXPECT_EQ(declined(visa()), "The payment provider gave an unclear answer.");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path(), "/v1/payment_methods");
}

TEST_F(ScriptedProvider, AnAnswerTooLargeToBeOneIsUnclear) {
    QByteArray huge = R"({"id": "pm_4", "pad": ")";
    huge += QByteArray(1024 * 1024 + 1, 'x');
    huge += R"("})";
    answer(200, huge);
    EXPECT_EQ(declined(visa()), "The payment provider gave an unclear answer.");
}

TEST_F(ScriptedProvider, ADroppedConnectionCannotReachTheProvider) {
    ScriptedResponse drop;
    drop.fault = ScriptedResponse::Fault::drop;
    // Qt sends a request once more by itself when a reused connection closes unanswered.
    server.enqueue("/v1/payment_methods", drop);
    server.enqueue("/v1/payment_methods", drop);
    EXPECT_EQ(declined(visa()), "Could not reach the payment provider. Check your connection.");
}

TEST_F(ScriptedProvider, WithoutAKeyOrAnExpiryNothingIsSent) {
    EXPECT_EQ(declined(CardDetails{QStringLiteral("4242424242424242"), QStringLiteral("3/29"), QStringLiteral("123"), {}}),
              "Check the expiry date.");
    CardTokenizer::setPublishableKey(std::nullopt);
    EXPECT_THROW(run(CardTokenizer::tokenize(visa())), CardEntryUnavailable);
    CardTokenizer::setPublishableKey(QString());
    EXPECT_FALSE(CardTokenizer::available());
    EXPECT_THROW(run(CardTokenizer::tokenize(visa())), CardEntryUnavailable);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CardTokenizerTest, APlainHttpProviderAwayFromThisMachineIsRefused) {
    providerAt(QStringLiteral("http://user:secret@payments.orvane.example/base"));
    test::LogCapture log;
    EXPECT_THROW(run(CardTokenizer::tokenize(visa())), CardEntryUnavailable);
    // One line naming the setting; neither the address nor the key reaches the log.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains("payment provider base setting"));
    EXPECT_FALSE(log.contains("payments.orvane.example"));
    EXPECT_FALSE(log.contains("secret"));
    EXPECT_FALSE(log.contains(testKey));
}

TEST_F(CardTokenizerTest, TheKeyTellsTestModeAndWhyCardsAreClosed) {
    EXPECT_TRUE(CardTokenizer::testMode());
    EXPECT_EQ(CardTokenizer::closedBecause(true), std::nullopt);
    EXPECT_EQ(CardTokenizer::closedBecause(false), "Card payments are not switched on for this account yet.");
    CardTokenizer::setPublishableKey(QStringLiteral("pk_live_x"));
    EXPECT_FALSE(CardTokenizer::testMode());
    CardTokenizer::setPublishableKey(std::nullopt);
    EXPECT_FALSE(CardTokenizer::testMode());
    EXPECT_EQ(CardTokenizer::closedBecause(true), "Card payments are not configured on the server yet.");
    EXPECT_EQ(QString::fromUtf8(CardEntryUnavailable().what()), "No payment provider is configured");
}

TEST(CardTokenizerAtStandin, TheStandinsProviderIssuesTokensAndDeclinesItsOneNumber) {
    test::Standin& standin = test::Standin::shared();
    ASSERT_TRUE(standin.ensureRunning());
    standin.reset();
    CardTokenizer::setPublishableKey(testKey);
    {
        Site::Overrides provider;
        provider.paymentProviderBase = standin.url().toString() + QStringLiteral("/provider");
        Site::overrideForTests(provider);
    }
    const CardToken token = run(CardTokenizer::tokenize(visa(QStringLiteral("5555 5555 5555 4444"))));
    EXPECT_TRUE(token.id.startsWith(QStringLiteral("pm_")));
    EXPECT_EQ(token.brand, "mastercard");
    EXPECT_EQ(token.last4, "4444");
    EXPECT_EQ(declined(visa(QStringLiteral("4000 0000 0000 0002"))), "Your card was declined.");
    CardTokenizer::setPublishableKey(QStringLiteral("pk_test_wrong"));
    EXPECT_EQ(declined(visa()), "Invalid API key provided.");
    // The provider's form is logged by its size only.
    const QByteArray log = QJsonDocument(standin.requests()).toJson();
    EXPECT_FALSE(log.contains("4444")) << log.constData();
    EXPECT_FALSE(log.contains("card%5B"));
    CardTokenizer::setPublishableKey(std::nullopt);
    Site::overrideForTests({});
}
