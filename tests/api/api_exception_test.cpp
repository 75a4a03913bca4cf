/*
 * Checks how a failed API call is turned into an ApiException and then into words for the user.
 * The tests build errors from a status and a JSON body, through the client's own factories, or
 * directly from a code and status. They then read back the basic fields, the yes-or-no predicates
 * and the typed accessors over "details". The last part passes errors as exception pointers to
 * userMessage and serviceRefusal, which must also cope with failures that are not ApiExceptions.
 */
#include "api/api_exception.h"

#include "records/wire_rules.h"
#include "util/shared_completion.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A null pointer stands for an answer with no readable body and gives no value. That differs from
// "{}", which gives an object that is merely empty; fromBody accepts both.
std::optional<QJsonObject> body(const char* json) {
    if (!json) return std::nullopt;
    return QJsonDocument::fromJson(json).object();
}

// The details text is pasted in as raw JSON, so a caller can pass an array, a string or null as
// easily as an object. The status and code are fillers for tests that look at the details alone.
ApiException withDetails(const char* details) {
    return ApiException::fromBody(402, body(QByteArray(R"({"error":{"code":"x","details":)") + details + "}}"));
}

}  // namespace

TEST(ApiExceptionFromBody, ReadsTheErrorObjectOrFallsBackOnTheStatus) {
    struct Case {
        int status;
        const char* json;
        const char* code;
        const char* message;
        bool retryable;
    };
    // What matters is whether "error" is an object. If it is, absent or null fields take fixed
    // defaults and the status is not consulted, so 503 with only a code is not retryable. If it is
    // missing, a text or an array, the status decides: 500, 503 and 429 are retryable, 404, 413
    // and 499 are not, and 429 and 413 also get a code and message of their own.
    const Case cases[] = {
        {400, R"({"error":{"code":"weak_password","message":"Too short.","retryable":true}})", "weak_password",
         "Too short.", true},
        {503, R"({"error":{"code":"busy"}})", "busy", "Something went wrong.", false},   // no "retryable": final
        {500, R"({"error":{"code":null,"message":null,"retryable":null}})", "unknown", "Something went wrong.", false},
        {503, nullptr, "unknown", "Something went wrong.", true},
        {500, R"({"error":"broken"})", "unknown", "Something went wrong.", true},
        {404, R"({})", "unknown", "Something went wrong.", false},
        {429, nullptr, "rate_limited", "Too many requests. Wait a moment and try again.", true},
        {413, R"({"error":[1]})", "body_too_large", "That is too large to send.", false},
        {499, nullptr, "unknown", "Something went wrong.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.status).arg(QLatin1String(c.json ? c.json : "none")).toStdString());
        const auto error = ApiException::fromBody(c.status, body(c.json));
        EXPECT_EQ(error.code(), QLatin1String(c.code));
        EXPECT_EQ(error.message(), QLatin1String(c.message));
        EXPECT_EQ(error.retryable(), c.retryable);
        EXPECT_EQ(error.status(), c.status);
    }
}

TEST(ApiExceptionFromBody, AWronglyTypedFieldIsADecodingFault) {
    // Null counts as absent in the table above, but a value of another type does not: a number as
    // code, an object as message or a text as retryable throws instead of taking the default.
    for (const char* json : {R"({"error":{"code":7}})", R"({"error":{"message":{"a":1}}})",
                             R"({"error":{"retryable":"yes"}})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ApiException::fromBody(400, body(json)), DecodingFault);
    }
}

TEST(ApiException, WhatGivesTheMessageAndToStringTheWhole) {
    // The dash in the message is not ASCII, so this also checks that what() returns the text as
    // UTF-8 and that nothing is lost on the way from JSON.
    const auto error = ApiException::fromBody(404, body(R"({"error":{"code":"not_found","message":"No such phone – gone."}})"));
    EXPECT_STREQ(error.what(), "No such phone – gone.");
    EXPECT_EQ(error.toString(), QStringLiteral("ApiException(404 not_found: No such phone – gone.)"));
}

TEST(ApiException, ClientMadeErrors) {
    const auto network = ApiException::network();
    EXPECT_EQ(network.code(), QStringLiteral("network"));
    EXPECT_EQ(network.message(), QStringLiteral("Could not reach Orvane Cloud. Check your connection."));
    EXPECT_TRUE(network.retryable());
    // Status 0 marks an error for which no HTTP answer came in.
    EXPECT_EQ(network.status(), 0);
    EXPECT_TRUE(ApiException::cancelled().isCancelled());
    EXPECT_FALSE(ApiException::cancelled().retryable());
    const auto changed = ApiException::sessionChanged();
    EXPECT_TRUE(changed.isUnauthorized());
    EXPECT_EQ(changed.message(), QStringLiteral("The session changed before this was sent."));
    // This error is made by the client, yet it carries 401 so that code handling isUnauthorized
    // treats it like a refusal from the service.
    EXPECT_EQ(changed.status(), 401);
    const auto borrowed = ApiException::borrowedSessionEnded();
    EXPECT_TRUE(borrowed.isInvalidRefresh());
    EXPECT_TRUE(borrowed.isUnauthorized());
}

// A service may use the code "cancelled" for something of its own, such as an order. Treating that
// as the client's own cancel would hide a real refusal, so the code alone must not count.
TEST(ApiException, OnlyTheClientsOwnCancelIsACancellation) {
    struct Case {
        const char* name;
        ApiException error;
        bool cancelled;
    };
    const ApiException local = ApiException::cancelled();
    const Case cases[] = {
        {"the client cancelled", local, true},
        {"a copy of it", ApiException(local), true},
        {"the service answered cancelled",
         ApiException::fromBody(409, body(R"({"error":{"code":"cancelled","message":"The order was cancelled."}})")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.isCancelled(), c.cancelled);
        // make_exception_ptr stores a copy of the error, so whatever marks a cancellation has to
        // survive copying here too.
        EXPECT_EQ(isCancellation(std::make_exception_ptr(c.error)), c.cancelled);
    }
}

TEST(ApiExceptionPredicates, CombineCodeAndStatus) {
    struct Case {
        int status;
        const char* code;
        // A pointer to a const member function without arguments, which lets one loop run any of
        // the predicates.
        bool (ApiException::*predicate)() const;
        bool expected;
        const char* name;
    };
    // Many rows come in pairs that differ in one input. With 404, the code "unknown" means a
    // missing route and a code of its own means a missing target; isMissing accepts both but needs
    // the 404, so 410 with "not_found" fails. attachmentTooManyBytes needs status 413 as well as
    // the code, while isAttachmentTooLarge goes by the code. The client and server error ranges
    // are tested at their edges: 399, 400, 499 and 500.
    const Case cases[] = {
        {401, "anything", &ApiException::isUnauthorized, true, "401 is unauthorized"},
        {403, "unauthorized", &ApiException::isUnauthorized, true, "code unauthorized"},
        {429, "unknown", &ApiException::isRateLimited, true, "429"},
        {426, "unknown", &ApiException::isUpdateRequired, true, "426"},
        {400, "app_update_required", &ApiException::isUpdateRequired, true, "update code"},
        {404, "unknown", &ApiException::isRouteMissing, true, "404 unknown"},
        {404, "not_found", &ApiException::isRouteMissing, false, "404 not_found is no missing route"},
        {404, "not_found", &ApiException::isNotFound, true, "not_found"},
        {500, "unknown", &ApiException::isRouteMissing, false, "500 unknown"},
        {404, "not_found", &ApiException::isTargetMissing, true, "404 with a code of its own"},
        {404, "unknown", &ApiException::isTargetMissing, false, "a missing route is no missing target"},
        {403, "forbidden", &ApiException::isForbidden, true, "403"},
        {401, "unauthorized", &ApiException::isForbidden, false, "401 is not 403"},
        {404, "unknown", &ApiException::isMissing, true, "a missing route is missing"},
        {404, "not_found", &ApiException::isMissing, true, "a missing target is missing"},
        {410, "not_found", &ApiException::isMissing, false, "the code alone is not missing"},
        {400, "x", &ApiException::isClientError, true, "400 is a client error"},
        {499, "x", &ApiException::isClientError, true, "499 is a client error"},
        {399, "x", &ApiException::isClientError, false, "399 is no client error"},
        {500, "x", &ApiException::isClientError, false, "500 is no client error"},
        {500, "x", &ApiException::isServerError, true, "500 is a server error"},
        {503, "x", &ApiException::isServerError, true, "503 is a server error"},
        {499, "x", &ApiException::isServerError, false, "499 is no server error"},
        {0, "network", &ApiException::isUnanswered, true, "no status"},
        {404, "network", &ApiException::isUnanswered, false, "a status is an answer"},
        {405, "unknown", &ApiException::isFileOpUnavailable, true, "405"},
        {501, "unknown", &ApiException::isFileOpUnavailable, true, "501"},
        {404, "unknown", &ApiException::isFileOpUnavailable, true, "route missing"},
        {404, "file_not_found", &ApiException::isFileOpUnavailable, false, "file_not_found"},
        {410, "x", &ApiException::isRequestExpired, true, "410"},
        {413, "attachment_too_large", &ApiException::attachmentTooManyBytes, true, "413 attachment"},
        {413, "attachment_too_large", &ApiException::isAttachmentTooLarge, true, "413 attachment code"},
        {400, "attachment_too_large", &ApiException::attachmentTooManyBytes, false, "400 attachment"},
        {400, "attachment_too_large", &ApiException::isAttachmentTooLarge, true, "400 attachment code"},
        {409, "capacity_unavailable", &ApiException::isRegionUnavailable, true, "capacity"},
        {410, "invite_expired", &ApiException::isShareExpired, true, "invite expired"},
        {400, "listing_too_large", &ApiException::isFolderTooLarge, true, "listing"},
        {400, "invalid_name", &ApiException::isInvalidPath, true, "invalid name"},
        {400, "password_too_long", &ApiException::isWeakPassword, true, "long password"},
        {409, "operation_in_progress", &ApiException::isDuplicateAction, true, "duplicate"},
        {403, "twofactor_required", &ApiException::isTwofactorRequired, true, "one-code predicate"},
        {403, "two_factor_required", &ApiException::isTwofactorRequired, false, "other spelling"},
        {409, "cancelled", &ApiException::isCancelled, false, "a service answer coded cancelled is no cancel"},
        {0, "cancelled", &ApiException::isCancelled, false, "nor is the code without a status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly rather than through fromBody, so code and status are exactly those of the
        // row. The message and the retryable flag are the same for all rows and cannot explain a
        // difference.
        const ApiException error(QLatin1String(c.code), QStringLiteral("m"), false, c.status);
        // The parentheses around the member access are required, because a call binds more tightly
        // than the .* operator.
        EXPECT_EQ((error.*c.predicate)(), c.expected);
    }
}

TEST(ApiExceptionDetails, AccessorsReadTheirKeys) {
    const auto error = withDetails(R"({"short_cents":250.9,"provider_ref":"pi_1","latest_version":"2.0.0",
        "min_version":"1.9.0","url":"https://www.orvane.example/download","missing":["terms",3,"privacy"],
        "supported":"name","fields":["model"]})");
    // Fractions of a cent are cut off, not rounded: 250.9 reads as 250.
    EXPECT_EQ(error.shortCents(), 250);
    EXPECT_EQ(error.providerRef(), QStringLiteral("pi_1"));
    EXPECT_EQ(error.updateLatest(), QStringLiteral("2.0.0"));
    EXPECT_EQ(error.updateMinimum(), QStringLiteral("1.9.0"));
    EXPECT_EQ(error.updateUrl(), QStringLiteral("https://www.orvane.example/download"));
    // The 3 in the middle of "missing" is skipped and the texts around it keep their order, so one
    // odd element does not spoil the list.
    EXPECT_EQ(error.missingAgreements(), (QStringList{"terms", "privacy"}));
    // "supported" holds a text where a list is expected, which reads as an empty list and does not
    // throw.
    EXPECT_EQ(error.supportedFields(), QStringList());
    EXPECT_EQ(error.unsupportedFields(), QStringList{"model"});
}

TEST(ApiExceptionDetails, AbsentOrNotAnObjectReadsDefaults) {
    // Details that are an array, a text or null are treated like an empty object. The array even
    // contains an object with "short_cents", which must not be picked up.
    for (const char* details : {R"([{"short_cents":5}])", R"("text")", "null", "{}"}) {
        SCOPED_TRACE(details);
        const auto error = withDetails(details);
        EXPECT_EQ(error.shortCents(), std::nullopt);
        EXPECT_EQ(error.providerRef(), std::nullopt);
        EXPECT_EQ(error.updateLatest(), QString());
        EXPECT_EQ(error.updateUrl(), QString());
        EXPECT_TRUE(error.missingAgreements().isEmpty());
    }
    EXPECT_FALSE(withDetails(R"([1])").details().has_value());
}

TEST(ApiExceptionDetails, ValuesOfTheWrongKindAreDecodingFaults) {
    const auto error = withDetails(R"({"short_cents":"250","provider_ref":7,"url":false,"missing":{"a":"b"}})");
    EXPECT_THROW(error.shortCents(), DecodingFault);
    EXPECT_THROW(error.providerRef(), DecodingFault);
    EXPECT_THROW(error.updateUrl(), DecodingFault);
    // The list accessor is more lenient than the single-value ones: an object in place of the list
    // gives an empty list, where a wrong number or text above throws.
    EXPECT_TRUE(error.missingAgreements().isEmpty());
}

TEST(ApiExceptionDetails, HugeCentsAreClampedNotUndefined) {
    // 1e300 is far beyond the largest qint64, about 9.22e18, and converting such a double directly
    // is undefined in C++. The value is therefore limited to 9e18 first. Within range the fraction
    // is cut toward zero, so -7.9 gives -7, not -8.
    EXPECT_EQ(withDetails(R"({"short_cents":1e300})").shortCents(), qint64(9'000'000'000'000'000'000));
    EXPECT_EQ(withDetails(R"({"short_cents":-7.9})").shortCents(), -7);
}

TEST(UserMessage, WordsTheServiceRefusalAndFallsBackForAnythingElse) {
    const auto refused = [](const char* code, const char* message) {
        return std::make_exception_ptr(ApiException(QString::fromUtf8(code), QString::fromUtf8(message), false, 409));
    };
    struct Case {
        const char* name;
        std::exception_ptr failure;
        const char* fallback;   // none: the default
        const char* expected;
        bool refusal;
    };
    // A fallback never replaces the wording of an ApiException: "No." is kept although "Not
    // saved." was offered, and an empty message becomes the general sentence. The fallback serves
    // other failures, such as a DecodingFault. The last two rows cover a thrown int and an empty
    // exception pointer, which must both give the general sentence.
    const Case cases[] = {
        {"a refusal", refused("ticket_closed", "Closed."), nullptr, "Closed.", true},
        {"a refusal, given a fallback", refused("x", "No."), "Not saved.", "No.", true},
        {"a refusal without a message", refused("x", ""), nullptr, "Something went wrong.", true},
        {"an answer without an error object", std::make_exception_ptr(ApiException::fromBody(500, std::nullopt)), nullptr,
         "Something went wrong.", true},
        {"no connection", std::make_exception_ptr(ApiException::network()), nullptr,
         "Could not reach Orvane Cloud. Check your connection.", true},
        {"an unreadable answer", std::make_exception_ptr(DecodingFault(QStringLiteral("id is not a text"))), nullptr,
         "Something went wrong.", false},
        {"an unreadable answer, given a fallback", std::make_exception_ptr(DecodingFault(QStringLiteral("id"))),
         "The card was not saved.", "The card was not saved.", false},
        {"abandoned work", std::make_exception_ptr(AbandonedWork()), nullptr, "Something went wrong.", false},
        {"not a std::exception", std::make_exception_ptr(42), nullptr, "Something went wrong.", false},
        {"nothing", std::exception_ptr(), nullptr, "Something went wrong.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-argument form is called separately so that its own default wording is tested,
        // not one supplied by the test.
        const QString worded = c.fallback ? userMessage(c.failure, QString::fromUtf8(c.fallback)) : userMessage(c.failure);
        EXPECT_EQ(worded, QString::fromUtf8(c.expected));
        // An ApiException counts as a refusal even when no answer arrived, as with network(); a
        // decoding fault, abandoned work or a foreign exception gives no value.
        EXPECT_EQ(serviceRefusal(c.failure).has_value(), c.refusal);
    }
}
