// Proxy text the user pastes, as the proxy forms read it: the input is the text, taken as an
// address pasted into a phone's proxy form (the URL-like form), into the saved proxy editor
// (a list line first, then the URL-like form) and as a whole import list. What the forms then
// do with the parts (fill the fields, narrow the port once it is checked) must be safe.

#include "fuzz_support.h"

#include "models/proxy_parts.h"

#include <cstdint>
#include <limits>

using fuzz::require;

namespace {

void checkParts(const ProxyParts& parts) {
    require(!parts.host.isEmpty() && parts.host == parts.host.trimmed(), "a host is trimmed and never empty");
    require(!parts.scheme || *parts.scheme == parts.scheme->toLower(), "a scheme is lower-cased");
    // The form shows the port as a number and, once checked, sends it as an int.
    if (parts.port) (void)QString::number(*parts.port);
    if (!proxyAddressProblem(parts.host, parts.port)) {
        require(parts.port && *parts.port >= 1 && *parts.port <= 65535, "a port that passes the check fits a port");
        (void)int(*parts.port);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::text(fuzz::bytes(data, size));

    const std::optional<ProxyParts> pasted = parseProxyInput(text);
    if (pasted) checkParts(*pasted);
    const std::optional<ProxyParts> line = parseProxyLine(text.trimmed());
    if (line) {
        checkParts(*line);
        require(line->port.has_value(), "a list line always has a port");
    }

    const ProxyList list = parseProxyList(text);
    int previous = 0;
    for (const ProxyParts& parts : list.parsed) {
        checkParts(parts);
        require(!proxyAddressProblem(parts.host, parts.port), "an accepted line is a usable address");
    }
    for (const ProxyListRejection& rejection : list.rejected) {
        require(rejection.lineNumber > previous, "rejected lines keep their order");
        previous = rejection.lineNumber;
        require(!rejection.reason.isEmpty() && !rejection.line.isEmpty(), "a rejection says which line and why");
    }
    require(list.parsed.size() + list.rejected.size() <= text.count(u'\n') + 1, "at most one entry per line");
    return 0;
}
