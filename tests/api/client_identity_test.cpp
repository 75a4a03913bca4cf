#include "api/client_identity.h"
#include "util/named_channel.h"

#include "pipeline_fixture.h"
#include "support/run_task.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QRegularExpression uuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

}  // namespace

// Loads the identity against a fixed computer and a secure-store host that keeps values in
// memory, as the test harness's key-value store is the channel one.
class ClientIdentityLoad : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformInfo::setCurrent(&platform);
        NamedChannels::setHostHandler(NamedChannels::secureStore,
                                      [this](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                                          const auto map = arguments.toMap();
                                          const QString key = map.value(QStringLiteral("key")).toString();
                                          calls.append(method + u' ' + key);
                                          if (method == u"write") stored.insert(key, map.value(QStringLiteral("value")));
                                          co_return ChannelReply::of(method == u"read" ? stored.value(key) : QVariant());
                                      });
    }
    void TearDown() override {
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        PlatformInfo::setCurrent(nullptr);
        ClientIdentity::resetForTests();
    }

    QString load() {
        test::run(ClientIdentity::load());
        return ClientIdentity::deviceId();
    }

    test::FixedPlatform platform;
    QVariantMap stored;
    QStringList calls;
};

TEST_F(ClientIdentityLoad, AValidMachineGuidIsTheDeviceIdAndTheStoreIsLeftAlone) {
    platform.guid = QStringLiteral("  6c3f1e2a-94b0-4d1e-8f0a-2b7c9d1e3f40 ");
    stored.insert(QStringLiteral("device_id"), QStringLiteral("stored-device-id"));
    EXPECT_EQ(load(), QStringLiteral("6c3f1e2a-94b0-4d1e-8f0a-2b7c9d1e3f40"));
    EXPECT_EQ(ClientIdentity::machineGuid(), QStringLiteral("6c3f1e2a-94b0-4d1e-8f0a-2b7c9d1e3f40"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ClientIdentityLoad, WithoutAGuidAValidStoredIdServesTrimmed) {
    for (const auto& guid : {QString(), QStringLiteral("{not a guid}")}) {
        SCOPED_TRACE(guid.toStdString());
        platform.guid = guid;
        stored.insert(QStringLiteral("device_id"), QStringLiteral("  device-0001  "));
        calls.clear();
        EXPECT_EQ(load(), QStringLiteral("device-0001"));
        EXPECT_EQ(calls, QStringList{QStringLiteral("read device_id")});
    }
}

TEST_F(ClientIdentityLoad, AnInvalidStoredIdIsReplacedByANewUuidThatIsKept) {
    for (const auto& bad : {QStringLiteral("abc1234"), QStringLiteral("device 0001"), QString(QChar(u'x')).repeated(129)}) {
        SCOPED_TRACE(bad.toStdString());
        stored.insert(QStringLiteral("device_id"), bad);
        const QString id = load();
        EXPECT_TRUE(uuidV4.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(stored.value(QStringLiteral("device_id")).toString(), id);
        EXPECT_EQ(load(), id);   // kept for good
    }
}

TEST_F(ClientIdentityLoad, WithNothingStoredANewIdIsMadeAndStored) {
    const QString id = load();
    EXPECT_TRUE(uuidV4.match(id).hasMatch());
    EXPECT_EQ(calls, (QStringList{"read device_id", "write device_id"}));
    EXPECT_EQ(stored.value(QStringLiteral("device_id")).toString(), id);
}

TEST_F(ClientIdentityLoad, TheUserAgentNamesTheReleaseAndHost) {
    EXPECT_EQ(ClientIdentity::userAgent(), QStringLiteral("Orvane Cloud/1.12.73 (Windows)"));
    struct Case {
        QString version;
        QString host;
        QString agent;
    };
    const Case cases[] = {
        {QStringLiteral("Windows 11 Version 23H2"), QStringLiteral(" desk-7 "), QStringLiteral("Orvane Cloud/1.12.73 (Windows 11; desk-7)")},
        {QStringLiteral("Windows Server"), QStringLiteral("desk-7"), QStringLiteral("Orvane Cloud/1.12.73 (Windows; desk-7)")},
        {QStringLiteral("\"Windows 10 Pro\" 10.0 (Build 19045)"), QString(), QStringLiteral("Orvane Cloud/1.12.73 (Windows 10)")},
        {QStringLiteral("NT 10.0.19045.3803"), QStringLiteral("pc"), QStringLiteral("Orvane Cloud/1.12.73 (Windows 10.0.19045.3803; pc)")},
        {QStringLiteral("Windows ١١"), QStringLiteral("pc"), QStringLiteral("Orvane Cloud/1.12.73 (Windows; pc)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        platform.version = c.version;
        platform.host = c.host;
        load();
        EXPECT_EQ(ClientIdentity::userAgent(), c.agent);
    }
}

TEST(ClientIdentity, ValidDeviceIds) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("abc1234"), std::nullopt},
        {QStringLiteral("abcd1234"), QStringLiteral("abcd1234")},
        {QStringLiteral(" a:b.c_d-e "), QStringLiteral("a:b.c_d-e")},
        {QString(128, u'z'), QString(128, u'z')},
        {QString(129, u'z'), std::nullopt},
        {QStringLiteral("device 0001"), std::nullopt},
        {QStringLiteral("ümlaut-01"), std::nullopt},
        {QStringLiteral("abcd1234\n"), QStringLiteral("abcd1234")},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ClientIdentity::validDeviceId(text), expected);
    }
}

TEST(ClientIdentity, NewDeviceIdsAreVersion4Uuids) {
    const QString first = ClientIdentity::newDeviceId();
    const QString second = ClientIdentity::newDeviceId();
    EXPECT_TRUE(uuidV4.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(uuidV4.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(ClientIdentity, DescribesAClientByBrowserAndSystem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
         "Safari/537.36 Edg/124.0.2478.51",
         "Edge on Windows"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.4 Mobile/15E148 Safari/604.1",
         "Safari on iOS"},
        {"Orvane Cloud/1.12.73 (Windows 11; desk-7)", "Orvane Cloud on Windows"},
        {"RozorOdive/2.0", "Orvane Cloud"},
        {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile "
         "Safari/537.36",
         "Chrome on Android"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14.4; rv:125.0) Gecko/20100101 Firefox/125.0", "Firefox on macOS"},
        {"Mozilla/5.0 (X11; Linux x86_64) Gecko", "Linux"},
        {"  curl/8.5.0  ", "curl/8.5.0"},
        {"   ", ""},
        {"orvane cloud/1.0", "orvane cloud/1.0"},
    };
    for (const auto& [agent, label] : cases) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(ClientIdentity::describe(QString::fromUtf8(agent)), QString::fromUtf8(label));
    }
}

TEST(ClientIdentity, NamesTheBrowserByItsMostSpecificMark) {
    const std::pair<const char*, const char*> cases[] = {
        {"Chrome/124.0 Safari/537.36", "Chrome"},
        {"Chrome/124.0 Safari/537.36 Edg/124.0", "Edge"},
        {"Chrome/124.0 Safari/537.36 OPR/109.0", "Opera"},
        {"SamsungBrowser/24.0 Chrome/117.0 Safari/537.36", "Samsung Internet"},
        {"CriOS/124.0 Safari/604.1", "Chrome"},
        {"FxiOS/125.0 Safari/605.1", "Firefox"},
        {"Version/17.4 Safari/604.1", "Safari"},
        {"chrome/124.0", ""},
        {"", ""},
    };
    for (const auto& [agent, name] : cases) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(ClientIdentity::browserName(QString::fromUtf8(agent)), QString::fromUtf8(name));
    }
}
