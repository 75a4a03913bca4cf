#include "models/proxy_parts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Parts = std::optional<ProxyParts>;
using Text = std::optional<QString>;

const QString hostMessage = QStringLiteral("Enter the proxy host.");
const QString portMessage = QStringLiteral("Enter the proxy port, between 1 and 65535.");

struct InputCase {
    const char* text;
    Parts expected;
};

ProxyParts parts(Text scheme, const char* host, std::optional<qint64> port, Text username = {}, Text password = {}) {
    return ProxyParts{scheme, QString::fromUtf8(host), port, username, password};
}

TEST(ParseProxyInput, SplitsTheUrlLikeForm) {
    const InputCase cases[] = {
        {"SOCKS5://us%40er:p%3Ass@proxy.example:1080/x?y", parts("socks5", "proxy.example", 1080, "us@er", "p:ss")},
        {"  http://proxy.example:8080  ", parts("http", "proxy.example", 8080)},
        {"proxy.example:3128", parts({}, "proxy.example", 3128)},
        {"proxy.example", parts({}, "proxy.example", {})},
        {"proxy.example:", parts({}, "proxy.example:", {})},
        {"proxy.example:http", parts({}, "proxy.example:http", {})},
        {"[2001:db8::1]:3128", parts({}, "[2001:db8::1]", 3128)},
        {"[2001:db8::1]", parts({}, "[2001:db8::1]", {})},
        {"[2001:db8::1]x", parts({}, "[2001:db8::1]", {})},
        {"[2001:db8::1", parts({}, "[2001:db8::1", {})},
        {"u:p:w@h.example:8", parts({}, "h.example", 8, "u", "p:w")},
        {"a@b@h.example:8", parts({}, "h.example", 8, "a@b")},
        {"user@h.example:8", parts({}, "h.example", 8, "user")},
        {"@h.example:8", parts({}, "h.example", 8)},
        {":pw@h.example:8", parts({}, "h.example", 8, "", "pw")},
        {"u%C3%A9:%2B@h.example:8", parts({}, "h.example", 8, QStringLiteral("u\u00e9"), "+")},
        {"h.example:99999999999", parts({}, "h.example", 99999999999)},
        {"h.example:-1", parts({}, "h.example", -1)},
        // Digits beyond 64 bits are still a port, out of range, and never part of the host.
        {"h.example:99999999999999999999", parts({}, "h.example", std::numeric_limits<qint64>::max())},
        {"h.example:-99999999999999999999", parts({}, "h.example", std::numeric_limits<qint64>::min())},
        {"[::1]:99999999999999999999", parts({}, "[::1]", std::numeric_limits<qint64>::max())},
        {"h.example:9223372036854775807", parts({}, "h.example", std::numeric_limits<qint64>::max())},
        {"h.example:99999999999999999999x", parts({}, "h.example:99999999999999999999x", {})},
        {"h.example#frag:80", parts({}, "h.example", {})},
        {"://h.example:80", parts({}, ":", {})},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http://", std::nullopt},
        {"u:p@:80", std::nullopt},
        {"u%zz:p@h.example:1080", std::nullopt},
        {"u:p%4@h.example:1080", std::nullopt},
        {"u:%ff@h.example:1080", std::nullopt},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseProxyInput(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(ParseProxyLine, ReadsTheColonFormOrAUrlWithAPort) {
    const InputCase cases[] = {
        {"proxy.example:1080: al ice :pa ss", parts({}, "proxy.example", 1080, " al ice ", "pa ss")},
        {"proxy.example:1080:u:", parts({}, "proxy.example", 1080, "u", "")},
        {" proxy.example : 1080 :u%zz:p", parts({}, "proxy.example", 1080, "u%zz", "p")},
        {"socks5://u:p@proxy.example:1080", parts("socks5", "proxy.example", 1080, "u", "p")},
        {"proxy.example:1080", parts({}, "proxy.example", 1080)},
        {"[2001:db8::1]:3128", parts({}, "[2001:db8::1]", 3128)},
        {"[2001:db8::1]", std::nullopt},
        {"proxy.example:99999999999999999999:u:p", parts({}, "proxy.example", std::numeric_limits<qint64>::max(), "u", "p")},
        {"proxy.example", std::nullopt},
        // Not four pieces, or no number second: the URL-like form decides.
        {"proxy.example:x:u:p", std::nullopt},
        {":1080:u:p", std::nullopt},
        {"", std::nullopt},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseProxyLine(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(ProxyAddressProblem, NamesTheFirstFieldAtFault) {
    struct Case {
        const char* host;
        std::optional<qint64> port;
        std::optional<ProxyAddressProblem> expected;
    };
    const Case cases[] = {
        {"  ", 0, ProxyAddressProblem{ProxyAddressField::host, hostMessage}},
        {"", 80, ProxyAddressProblem{ProxyAddressField::host, hostMessage}},
        {"h.example", std::nullopt, ProxyAddressProblem{ProxyAddressField::port, portMessage}},
        {"h.example", 0, ProxyAddressProblem{ProxyAddressField::port, portMessage}},
        {"h.example", 65536, ProxyAddressProblem{ProxyAddressField::port, portMessage}},
        {"h.example", 4294967297, ProxyAddressProblem{ProxyAddressField::port, portMessage}},
        {"h.example", 1, std::nullopt},
        {"h.example", 65535, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SCOPED_TRACE(c.port.value_or(-1));
        EXPECT_EQ(proxyAddressProblem(QString::fromUtf8(c.host), c.port), c.expected);
    }
}

TEST(ParseProxyList, KeepsLineNumbersAndRejectsEachBadLineWithItsReason) {
    const QString text = QStringLiteral(
        "# my proxies\r\n"
        "\n"
        "  h.example:99999  \r\n"
        "h.example\n"
        "u%zz:p@h.example:1080\n"
        "a.example:1080:u:p\n"
        "http://b.example:8080\n"
        "h.example:0\n"
        "c.example:99999999999999\n"
        "d.example:99999999999999999999\n"
        "e.example:99999999999999999999:u:p\n"
        "f.example:-99999999999999999999\n");
    const ProxyList list = parseProxyList(text);
    const QList<ProxyListRejection> rejected{
        {3, "h.example:99999", "port 99999 is not between 1 and 65535"},
        {4, "h.example", "no host and port"},
        {5, "u%zz:p@h.example:1080", "bad % escape"},
        {8, "h.example:0", "port 0 is not between 1 and 65535"},
        {9, "c.example:99999999999999", "port 99999999999999 is not between 1 and 65535"},
        {10, "d.example:99999999999999999999", "port 99999999999999999999 is not between 1 and 65535"},
        {11, "e.example:99999999999999999999:u:p", "port 99999999999999999999 is not between 1 and 65535"},
        {12, "f.example:-99999999999999999999", "port -99999999999999999999 is not between 1 and 65535"},
    };
    EXPECT_EQ(list.rejected, rejected);
    const QList<ProxyParts> parsed{parts({}, "a.example", 1080, "u", "p"), parts("http", "b.example", 8080)};
    EXPECT_EQ(list.parsed, parsed);
}

TEST(ParseProxyList, AnEmptyOrCommentOnlyTextGivesNothing) {
    for (const char* text : {"", "\n\n", "# a\n  # b\r\n"}) {
        SCOPED_TRACE(text);
        const ProxyList list = parseProxyList(QString::fromUtf8(text));
        EXPECT_TRUE(list.parsed.isEmpty());
        EXPECT_TRUE(list.rejected.isEmpty());
    }
}

}  // namespace

namespace {

// Every text of up to five characters over the marks the parsers cut at: none may throw or
// break the parts' promises (a trimmed, non-empty host; a list line always with a port).
TEST(ProxyParsers, HoldTheirPromisesOnEveryShortTextOfTheirMarks) {
    const QString marks = QStringLiteral("%:@[]/1 af");
    QStringList texts{QString()};
    for (int length = 1; length <= 5; ++length) {
        QStringList longer;
        for (const QString& text : std::as_const(texts))
            if (text.size() == length - 1)
                for (const QChar mark : marks) longer.append(text + mark);
        texts.append(longer);
    }
    for (const QString& text : std::as_const(texts)) {
        SCOPED_TRACE(text.toStdString());
        if (const std::optional<ProxyParts> parts = parseProxyInput(text)) {
            ASSERT_FALSE(parts->host.isEmpty());
            ASSERT_EQ(parts->host, parts->host.trimmed());
        }
        if (const std::optional<ProxyParts> line = parseProxyLine(text)) ASSERT_TRUE(line->port.has_value());
        const ProxyList list = parseProxyList(text + QLatin1Char('\n') + text);
        ASSERT_LE(list.parsed.size() + list.rejected.size(), 2);
        for (const ProxyParts& parsed : list.parsed) ASSERT_FALSE(proxyAddressProblem(parsed.host, parsed.port).has_value());
    }
}

}  // namespace
