/*
 * Checks the AuthTokens record in both directions, from JSON and back, and the token store that
 * lives in memory. Parsing is strict and reports a bad record by throwing DecodingFault, while the
 * store answers an absent pair with nullopt. The store's guard starts its action inside the call
 * and hands on what it throws.
 */
#include "auth/auth_tokens.h"
#include "auth/in_memory_token_store.h"
#include "records/wire_rules.h"

#include "support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(AuthTokens, ReadsTheTokenRecordStrictly) {
    const auto json = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    EXPECT_EQ(AuthTokens::fromJson(json(R"({"access_token":"a","refresh_token":"r","account_id":"acc_1"})")),
              (AuthTokens{"a", "r", QStringLiteral("acc_1")}));
    // An empty refresh token is still a string and passes; only a missing or wrongly typed one is
    // refused.
    EXPECT_EQ(AuthTokens::fromJson(json(R"({"access_token":"a","refresh_token":""})")), (AuthTokens{"a", "", std::nullopt}));
    // The account may be left out, but if the key is there it must hold a string: null is refused
    // just like 42.
    for (const char* bad : {R"({})", R"({"access_token":5,"refresh_token":"r"})", R"({"access_token":"a"})",
                            R"({"access_token":"a","refresh_token":"r","account_id":42})",
                            R"({"access_token":"a","refresh_token":"r","account_id":null})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AuthTokens::fromJson(json(bad)), DecodingFault);
    }
}

TEST(AuthTokens, WritesTheAccountOnlyWhenKnown) {
    const AuthTokens tokens{"a", "r", std::nullopt};
    EXPECT_EQ(QJsonDocument(tokens.toJson()).toJson(QJsonDocument::Compact), R"({"access_token":"a","refresh_token":"r"})");
    const AuthTokens tagged = tokens.withAccount(QStringLiteral("acc_1"));
    EXPECT_EQ(AuthTokens::fromJson(tagged.toJson()), tagged);
    // Passing nullopt takes the account off again, and the tokens themselves stay as they were.
    EXPECT_EQ(tagged.withAccount(std::nullopt), tokens);
}

TEST(InMemoryTokenStore, KeepsOnePairAndGuardsByRunningAtOnce) {
    InMemoryTokenStore store;
    EXPECT_EQ(test::run(store.read()), std::nullopt);
    test::run(store.write({"a", "r", std::nullopt}));
    EXPECT_EQ(test::run(store.read()), (AuthTokens{"a", "r", std::nullopt}));
    EXPECT_EQ(test::run(store.read()), (AuthTokens{"a", "r", std::nullopt}));   // reading keeps it
    test::run(store.clear());
    EXPECT_EQ(test::run(store.read()), std::nullopt);

    bool ran = false;
    auto guarded = store.guard([&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_TRUE(ran);   // before anything awaited the guard
    test::run(std::move(guarded));
    EXPECT_THROW(test::run(store.guard([]() -> QCoro::Task<> {
                     throw std::runtime_error("refresh broke");
                     co_return;
                 })),
                 std::runtime_error);
}
