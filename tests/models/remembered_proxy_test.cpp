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
