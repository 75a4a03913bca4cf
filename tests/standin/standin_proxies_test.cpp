#include "service_test.h"

#include <QJsonArray>

using namespace standin_test;

namespace {

const QString proxiesEmail = QStringLiteral("proxies@orvane.example");
const QString offlineNote = QStringLiteral("The phone is offline; it takes the change when it starts.");

class StandinProxies : public ServiceTest {
protected:
    // This override hides the base's SetUp, so it has to call it itself, and does so before
    // signing in.
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn(proxiesEmail).access;
    }
    Answer send(const QByteArray& method, const QString& target, const std::optional<QJsonObject>& body = std::nullopt) {
        return call(method, target, body, token_);
    }
    // Returns the listed proxy with this id, or an empty object when the list has none, which is
    // how the tests see that a proxy is gone.
    QJsonObject listed(const QString& id) {
        // toArray returns the array by value, so the loop keeps it after the temporary answer has
        // been destroyed.
        for (const QJsonValue& item : send("GET", "/v1/proxies").at("items").toArray())
            if (item[u"id"].toString() == id) return item.toObject();
        return {};
    }

    QString token_;
};

}  // namespace

TEST_F(StandinProxies, TheSeedShowsAPurchasedProxyOneSharedByThreePhonesAndAPhoneOfItsOwn) {
    // Array comparison includes the order of the ids. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ(listed("px-team")["device_ids"].toArray(), (QJsonArray{"ph-5001", "ph-5002", "ph-5003"}));
    EXPECT_EQ(listed("px-bought")["source"], "purchased");
    EXPECT_EQ(listed("px-spare")["source"], "custom");
    const Answer own = send("GET", "/v1/devices/ph-5004/proxy");
    EXPECT_TRUE(own.at("proxy.has_password").toBool());
    // A phone's own proxy must leave proxy_id out altogether; a null there would fail this check.
    EXPECT_TRUE(own.at("proxy.proxy_id").isUndefined());
}

TEST_F(StandinProxies, AnAddedProxyComesFirstWithoutItsPassword) {
    const Answer added = send("POST", "/v1/proxies",
                              QJsonObject{{"name", "New"}, {"scheme", "http"}, {"host", "n.proxy.example"}, {"port", 8080},
                                          {"password", "secret"}});
    EXPECT_EQ(added.status, 201);
    EXPECT_TRUE(added.at("proxy.has_password").toBool());
    // Searches the raw body, so the password would be found in whatever field it leaked through.
    EXPECT_FALSE(added.body.contains("secret"));
    EXPECT_EQ(send("GET", "/v1/proxies").at("items").toArray().first()[u"id"], added.at("proxy.id"));

    // Port 0 is out of range, and the proxy is refused as a whole with 422.
    const Answer refused = send("POST", "/v1/proxies", QJsonObject{{"scheme", "http"}, {"host", "n.proxy.example"}, {"port", 0}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.errorCode(), "invalid_proxy");
}

TEST_F(StandinProxies, AChangeReachesEveryPhoneUsingTheProxyAndAnOfflineOneSaysWhyNotYet) {
    const Answer changed = send("PATCH", "/v1/proxies/px-team",
                                QJsonObject{{"name", "Team gate"}, {"scheme", "socks5"}, {"host", "team2.proxy.example"}, {"port", 1081}});
    EXPECT_EQ(changed.at("proxy.host"), "team2.proxy.example");
    EXPECT_TRUE(changed.at("proxy.has_password").toBool());   // no password sent: kept
    const QJsonArray devices = changed.at("devices").toArray();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0][u"device_id"], "ph-5001");
    EXPECT_TRUE(devices[0][u"apply_error"].isNull());
    EXPECT_EQ(devices[2][u"applied"], false);
    EXPECT_EQ(devices[2][u"apply_error"], offlineNote);
    // ph-5003 is the offline phone: the change is not applied to it yet, but the proxy recorded
    // for it already has the new port.
    EXPECT_EQ(send("GET", "/v1/devices/ph-5003/proxy").at("proxy.port"), 1081);

    // A password that is sent empty removes the stored one, whereas the request above, which left
    // the field out, kept it.
    const Answer emptied = send("PATCH", "/v1/proxies/px-team",
                                QJsonObject{{"scheme", "socks5"}, {"host", "team2.proxy.example"}, {"port", 1081}, {"password", ""}});
    EXPECT_FALSE(emptied.at("proxy.has_password").toBool());
    EXPECT_EQ(send("PATCH", "/v1/proxies/px-none", QJsonObject{}).status, 404);
}

// Without detach the proxy must survive the refusal. With it, the answer names the three phones
// that lost the proxy, and a phone that used it then reports a null proxy. A proxy without phones
// needs no detach.
TEST_F(StandinProxies, AProxyInUseGoesOnlyWhenDetachedFromItsPhones) {
    const Answer refused = send("DELETE", "/v1/proxies/px-team");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.errorCode(), "proxy_in_use");
    EXPECT_FALSE(listed("px-team").isEmpty());

    const Answer detached = send("DELETE", "/v1/proxies/px-team?detach=true");
    EXPECT_EQ(detached.at("devices").toArray().size(), 3);
    EXPECT_TRUE(listed("px-team").isEmpty());
    EXPECT_TRUE(send("GET", "/v1/devices/ph-5001/proxy").at("proxy").isNull());

    EXPECT_TRUE(send("DELETE", "/v1/proxies/px-spare").at("devices").toArray().isEmpty());
}

// One bad entry does not stop the batch. Entries 0 and 3 are created, so created[1] is entry 3,
// while entries 1 and 2 fail; a failure's index is its position in the request, counted from 0.
TEST_F(StandinProxies, AnImportRefusesEntriesOneByOne) {
    const QJsonArray entries{
        QJsonObject{{"scheme", "http"}, {"host", "a.proxy.example"}, {"port", 80}},
        QJsonObject{{"scheme", "http"}, {"host", "b.invalid"}, {"port", 80}},
        QJsonObject{{"scheme", "http"}, {"host", "c.proxy.example"}, {"port", 0}},
        QJsonObject{{"scheme", "socks5"}, {"host", "d.proxy.example"}, {"port", 1080}, {"username", "u"}},
    };
    const Answer imported = send("POST", "/v1/proxies/import", QJsonObject{{"proxies", entries}});
    const QJsonArray created = imported.at("created").toArray();
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[1][u"username"], "u");
    const QJsonArray failed = imported.at("failed").toArray();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0][u"index"], 1);
    EXPECT_EQ(failed[0][u"message"], "The host b.invalid does not resolve.");
    EXPECT_EQ(failed[1][u"index"], 2);
    // The last made comes first, as if each had been added alone.
    EXPECT_EQ(send("GET", "/v1/proxies").at("items").toArray().first()[u"host"], "d.proxy.example");
}

TEST_F(StandinProxies, AScriptCanLetOneRequestPassAndRefuseTheNext) {
    // Scripted answers are used up in order, one for each matching request: the first lets the
    // request through to the normal handling, the second answers 503. The third request finds the
    // script empty and is handled normally.
    standin().script("POST", "/v1/proxies/import",
                     QJsonArray{QJsonObject{{"pass", true}}, QJsonObject{{"status", 503}, {"body", QJsonObject{}}}});
    const QJsonObject batch{{"proxies", QJsonArray{QJsonObject{{"scheme", "http"}, {"host", "a.proxy.example"}, {"port", 80}}}}};
    EXPECT_EQ(send("POST", "/v1/proxies/import", batch).status, 200);
    EXPECT_EQ(send("POST", "/v1/proxies/import", batch).status, 503);
    EXPECT_EQ(send("POST", "/v1/proxies/import", batch).status, 200);
}
