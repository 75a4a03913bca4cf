/*
 * Checks how a saved proxy is worded: a scheme becomes its protocol in capitals whatever its case
 * or surrounding spaces, and label and detail divide name, address and protocol between them.
 */
#include "models/saved_proxy.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxySchemeLabel, NamesTheProtocolAsUsersReadIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"socks5", "SOCKS5"}, {"http", "HTTP"}, {"https", "HTTPS"}, {"Socks4", "SOCKS4"}, {" http ", "HTTP"}, {"", ""}};
    for (const auto& [scheme, label] : cases) {
        SCOPED_TRACE(scheme);
        EXPECT_EQ(proxySchemeLabel(QString::fromUtf8(scheme)), QString::fromUtf8(label));
    }
}

TEST(SavedProxyDetail, IsTheAddressUnderANameElseTheProtocolInWords) {
    SavedProxy proxy;
    proxy.scheme = QStringLiteral("socks5");
    proxy.host = QStringLiteral("home.proxy.example");
    proxy.port = 1080;
    EXPECT_EQ(proxy.label(), "home.proxy.example:1080");
    EXPECT_EQ(proxy.detail(), "SOCKS5");
    // Once a name takes over the label, the detail has to carry the address.
    proxy.name = QStringLiteral("Home");
    EXPECT_EQ(proxy.label(), "Home");
    // An address is typed as it stands, its protocol in small letters.
    EXPECT_EQ(proxy.detail(), "socks5://home.proxy.example:1080");
}

}  // namespace
