#include "models/remembered_proxy.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonValue storedJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(RememberedProxy, ReadsOnlyAUsableStoredForm) {
    struct Case {
        const char* name;
        QJsonValue stored;
        bool usable;
        QString proxyId;
        QString host;
    };
    const Case cases[] = {
        {"saved proxy", storedJson(R"({"proxy_id": "px-1", "bypass": ["a.example"]})"), true, "px-1", ""},
        {"address", storedJson(R"({"scheme": "socks5", "host": "p.example", "port": 1080})"), true, "", "p.example"},
        {"empty id falls to the address", storedJson(R"({"proxy_id": "", "host": "p.example", "port": 8080})"), true, "", "p.example"},
        {"no port", storedJson(R"({"host": "p.example"})"), false, "", ""},
        {"fractional port", storedJson(R"({"host": "p.example", "port": 80.5})"), false, "", ""},
        {"bypass not a list", storedJson(R"({"proxy_id": "px-1", "bypass": "a"})"), false, "", ""},
        {"not a map", QJsonValue(3), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RememberedProxy> read = RememberedProxy::fromJson(c.stored);
        ASSERT_EQ(read.has_value(), c.usable);
        if (!read) continue;
        EXPECT_EQ(read->proxyId.value_or(QString()), c.proxyId);
        EXPECT_EQ(read->host, c.host);
    }
}

TEST(RememberedProxy, TurnsEachBypassEntryIntoTextWithoutLoss) {
    const std::optional<RememberedProxy> read = RememberedProxy::fromJson(storedJson(
        R"({"proxy_id": "px-1", "bypass": ["a.example", true, false, null, 1234567, -42, 0, 9007199254740993,)"
        R"( 1e20, 0.1, 2.5e-7, 1234567.5, [1, "b"], {"k": 2}]})"));
    ASSERT_TRUE(read.has_value());
    const QStringList expected{"a.example", "true", "false", "1234567", "-42", "0", "9007199254740993",
                               "100000000000000000000", "0.1", "2.5e-07", "1234567.5", R"([1,"b"])", R"({"k":2})"};
    EXPECT_EQ(read->bypass, expected);

    for (const char* text : {R"({"proxy_id": "px-1"})", R"({"proxy_id": "px-1", "bypass": null})", R"({"proxy_id": "px-1", "bypass": []})"}) {
        SCOPED_TRACE(text);
        const std::optional<RememberedProxy> empty = RememberedProxy::fromJson(storedJson(text));
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->bypass.isEmpty());
    }
}

TEST(RememberedProxy, KeepsNoPasswordAndComesBackFromItsJson) {
    DeviceProxy own{"http", "p.example", 3128, "me", true, {"a.example"}, std::nullopt, "", false};
    const RememberedProxy remembered = RememberedProxy::of(own);
    const QJsonObject stored = remembered.toJson();
    EXPECT_FALSE(stored.contains("password"));
    EXPECT_TRUE(stored.value("has_password").toBool());
    EXPECT_EQ(RememberedProxy::fromJson(stored), remembered);

    DeviceProxy saved = own;
    saved.proxyId = QStringLiteral("px-1");
    const QJsonObject named = RememberedProxy::of(saved).toJson();
    EXPECT_EQ(named.keys(), (QStringList{"bypass", "proxy_id"}));
}

}  // namespace
