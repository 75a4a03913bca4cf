/*
 * Splits typed or pasted proxy text into parts without judging whether the address is usable. A
 * single address goes through one URL-like reader. A list line is first tried as four
 * colon-separated pieces and only then handed to that reader, and it must give a port. A fault
 * value carries the cause of a failure back to the list parser, which also runs the separate host
 * and port check and turns both outcomes into a reason for the rejected line.
 */
#include "models/proxy_parts.h"

#include <QStringDecoder>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Why a text gave no parts; a bad escape is told apart so that a list can name it.
enum class ProxyInputFault { none, unreadable, badEscape };

// How a port was written, for a reason that names it.
struct ProxyPortReading {
    // All digits but beyond 64 bits: the port holds the nearest bound, and a reason shows
    // `written` instead, since the number itself was never read.
    bool overflowed = false;
    // Filled only when `overflowed` is set; otherwise empty.
    QString written;
};

// Optional sign and ASCII digits only, read as 64 bits; anything else is no number. Digits
// beyond 64 bits still make a number, held at the nearest bound, so that such a port stays
// a port (out of range) rather than joining the host. Callers range-check before narrowing.
std::optional<qint64> readProxyInteger(QStringView text, ProxyPortReading* reading = nullptr) {
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        at = 1;
    }
    // An empty text or a lone sign holds no digit, so it is no number rather than 0.
    if (at == text.size()) return std::nullopt;
    quint64 value = 0;
    bool overflowed = false;
    // The negative range reaches one further: 9223372036854775808 fits after a minus but overflows
    // without one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const quint64 digit = c - u'0';
        // Tests value * 10 + digit > limit without computing the product, which could wrap. With
        // the positive limit and value 922337203685477580, a digit 7 still fits, while 8 lowers
        // the quotient to 922337203685477579 and overflows.
        if (overflowed || value > (limit - digit) / 10) {
            // The loop goes on after an overflow, so a later character that is no digit still
            // makes the whole text no number.
            overflowed = true;
            continue;
        }
        value = value * 10 + digit;
    }
    // Reached only when the whole text was a number; a failed read leaves the caller's record
    // untouched.
    if (reading) *reading = ProxyPortReading{overflowed, overflowed ? text.toString() : QString()};
    if (overflowed) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // -2^63 has no positive twin; negate in unsigned arithmetic.
    return negative ? qint64(0 - value) : qint64(value);
}

// Gives -1 for anything but an ASCII hex digit, so the caller must test both halves before
// combining them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "%XX" escapes strictly: each "%" needs two hex digits and the bytes must be UTF-8.
// QByteArray::fromPercentEncoding would quietly keep "%zz" as a stray byte.
std::optional<QString> percentDecoded(QStringView text) {
    if (!text.contains(u'%')) return text.toString();
    // Escapes stand for bytes, not characters: "%C3%A9" is two bytes that only together decode to
    // one letter.
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.append(bytes[i]);
            continue;
        }
        // Both digits must lie inside the text. In "ab%4" the "%" is at 2, and 2 + 2 reaches the
        // size of 4, so it is refused.
        if (i + 2 >= bytes.size()) return std::nullopt;
        const int high = hexValue(bytes[i + 1]);
        const int low = hexValue(bytes[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    // With no state kept between calls, a UTF-8 sequence cut off at the end counts as an error
    // instead of waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(decoded);
    if (utf8.hasError()) return std::nullopt;
    return result;
}

std::optional<ProxyParts> readProxyInput(QStringView text, ProxyInputFault& fault, ProxyPortReading* reading = nullptr) {
    fault = ProxyInputFault::unreadable;
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;

    ProxyParts parts;
    QStringView rest = text;
    if (const qsizetype mark = text.indexOf(u"://"); mark > 0) {
        parts.scheme = text.first(mark).toString().toLower();
        rest = text.sliced(mark + 3);
    }
    // Done before the search for "@", so a "/", "?" or "#" in a username or password has to be
    // written as an escape.
    for (const char16_t cut : {u'/', u'?', u'#'}) {
        if (const qsizetype at = rest.indexOf(QChar(cut)); at >= 0) rest = rest.first(at);
    }

    QStringView address = rest;
    // The last "@" ends the user info and the first ":" divides it, so a password may hold either
    // character unescaped.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        const QStringView userInfo = rest.first(at);
        address = rest.sliced(at + 1);
        if (const qsizetype colon = userInfo.indexOf(u':'); colon >= 0) {
            parts.username = percentDecoded(userInfo.first(colon));
            parts.password = percentDecoded(userInfo.sliced(colon + 1));
            if (!parts.username || !parts.password) {
                fault = ProxyInputFault::badEscape;
                return std::nullopt;
            }
        } else {
            std::optional<QString> user = percentDecoded(userInfo);
            if (!user) {
                fault = ProxyInputFault::badEscape;
                return std::nullopt;
            }
            // A bare "@" leaves the username unset, while ":@" takes the branch above and sets
            // both username and password to empty texts.
            if (!user->isEmpty()) parts.username = std::move(user);
        }
    }

    QStringView host = address;
    // Colons inside brackets belong to the address, so a port is looked for only directly after
    // the "]".
    if (address.startsWith(u'[')) {
        if (const qsizetype close = address.indexOf(u']', 1); close > 0) {
            host = address.first(close + 1);
            const QStringView after = address.sliced(close + 1);
            if (after.startsWith(u':')) parts.port = readProxyInteger(after.sliced(1), reading);
        }
    } else if (const qsizetype colon = address.lastIndexOf(u':'); colon >= 0) {
        // A tail that is no number stays in the host: "proxy:abc" becomes the host as a whole,
        // with no port.
        if (const std::optional<qint64> port = readProxyInteger(address.sliced(colon + 1), reading)) {
            parts.port = port;
            host = address.first(colon);
        }
    }
    parts.host = host.trimmed().toString();
    if (parts.host.isEmpty()) return std::nullopt;
    fault = ProxyInputFault::none;
    return parts;
}

// "host:port:user:password", with user and password kept exactly as written.
std::optional<ProxyParts> readColonForm(QStringView line, ProxyPortReading* reading) {
    if (line.contains(u'@') || line.contains(u"://") || line.contains(u'[')) return std::nullopt;
    // Three colons give exactly four pieces, which keeps `n` within the array. A password
    // containing a colon therefore does not fit this form.
    if (line.count(u':') != 3) return std::nullopt;
    QStringView pieces[4];
    int n = 0;
    for (const QStringView piece : line.tokenize(u':')) pieces[n++] = piece;
    const QStringView host = pieces[0].trimmed();
    const std::optional<qint64> port = readProxyInteger(pieces[1].trimmed(), reading);
    if (host.isEmpty() || !port) return std::nullopt;
    return ProxyParts{std::nullopt, host.toString(), port, pieces[2].toString(), pieces[3].toString()};
}

// The colon form has to be tried first: the URL-like reader would take "h:80:u:99" as host
// "h:80:u" with port 99.
std::optional<ProxyParts> readProxyLine(QStringView line, ProxyInputFault& fault, ProxyPortReading* reading = nullptr) {
    fault = ProxyInputFault::unreadable;
    line = line.trimmed();
    if (line.isEmpty()) return std::nullopt;
    if (std::optional<ProxyParts> colon = readColonForm(line, reading)) {
        fault = ProxyInputFault::none;
        return colon;
    }
    // The colon form may have recorded an oversized port and then failed on an empty host, so the
    // record is cleared before the second attempt.
    if (reading) *reading = {};
    std::optional<ProxyParts> parts = readProxyInput(line, fault, reading);
    if (!parts || !parts->port) {
        // The reader found a host and reported no fault, so the missing port has to be turned into
        // one here.
        if (parts) fault = ProxyInputFault::unreadable;
        return std::nullopt;
    }
    return parts;
}

}  // namespace

std::optional<ProxyAddressProblem> proxyAddressProblem(const QString& host, std::optional<qint64> port) {
    if (host.trimmed().isEmpty()) return ProxyAddressProblem{ProxyAddressField::host, u"Enter the proxy host."_s};
    if (!port || *port < 1 || *port > 65535)
        return ProxyAddressProblem{ProxyAddressField::port, u"Enter the proxy port, between 1 and 65535."_s};
    return std::nullopt;
}

// Drops the fault, so a caller learns only that nothing was read. The port may be missing or out
// of range in a successful result.
std::optional<ProxyParts> parseProxyInput(const QString& text) {
    ProxyInputFault fault;
    return readProxyInput(text, fault);
}

std::optional<ProxyParts> parseProxyLine(const QString& line) {
    ProxyInputFault fault;
    return readProxyLine(line, fault);
}

ProxyList parseProxyList(const QString& text) {
    ProxyList list;
    int lineNumber = 0;
    // Empty pieces are kept by default, so blank lines still advance the line number.
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        ProxyInputFault fault;
        ProxyPortReading port;
        std::optional<ProxyParts> parts = readProxyLine(line, fault, &port);
        if (!parts) {
            list.rejected.append({lineNumber, line.toString(),
                                  fault == ProxyInputFault::badEscape ? u"bad % escape"_s : u"no host and port"_s});
            continue;
        }
        // Reading accepts a port of any size: "h:70000" gets this far and is rejected with its
        // number in the reason.
        if (const std::optional<ProxyAddressProblem> problem = proxyAddressProblem(parts->host, parts->port)) {
            const QString reason = problem->field == ProxyAddressField::host
                                       ? u"no host"_s
                                       : u"port %1 is not between 1 and 65535"_s.arg(
                                             port.overflowed ? port.written : QString::number(parts->port.value_or(0)));
            list.rejected.append({lineNumber, line.toString(), reason});
            continue;
        }
        list.parsed.append(std::move(*parts));
    }
    return list;
}
