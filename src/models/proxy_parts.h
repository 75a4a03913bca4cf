#pragma once

#include <QList>
#include <QString>

#include <optional>

// A proxy address as the user typed or pasted it, split into its parts. Never validated here:
// see proxyAddressProblem().
struct ProxyParts {
    std::optional<QString> scheme;   // lower-cased; none when the text has none
    QString host;                    // trimmed, never empty; an IPv6 address keeps its brackets
    // As written, so a reason can show an out-of-range one; digits beyond 64 bits are held at
    // the nearest bound, still out of range.
    std::optional<qint64> port;
    std::optional<QString> username;
    std::optional<QString> password;

    friend bool operator==(const ProxyParts&, const ProxyParts&) = default;
};

// The field a problem with an address concerns, in the order of the form.
enum class ProxyAddressField { host, port };

struct ProxyAddressProblem {
    ProxyAddressField field;
    QString message;

    friend bool operator==(const ProxyAddressProblem&, const ProxyAddressProblem&) = default;
};

// A line of a pasted list that gave no proxy: its number (from 1, blank and comment lines
// counted), its trimmed text and why.
struct ProxyListRejection {
    int lineNumber = 0;
    QString line;
    QString reason;

    friend bool operator==(const ProxyListRejection&, const ProxyListRejection&) = default;
};

// A pasted list read line by line; both lists keep the order of the lines.
struct ProxyList {
    QList<ProxyParts> parsed;
    QList<ProxyListRejection> rejected;
};

// Host blank after trimming → host "Enter the proxy host."; else no port or one outside
// 1..65535 → port "Enter the proxy port, between 1 and 65535."; else none.
std::optional<ProxyAddressProblem> proxyAddressProblem(const QString& host, std::optional<qint64> port);

// One address in URL-like form: [scheme://][user[:password]@]host[:port][/…][?…][#…].
// None for a blank text, a blank host or a malformed percent escape; never throws.
std::optional<ProxyParts> parseProxyInput(const QString& text);

// One line of an import list: "host:port:user:password", or the URL-like form with a port.
std::optional<ProxyParts> parseProxyLine(const QString& line);

// Lines at "\n" (an "\r" before it is dropped); blank lines and lines starting with "#" are
// skipped but counted. Never throws: a line that cannot be read is rejected with its reason.
ProxyList parseProxyList(const QString& text);
