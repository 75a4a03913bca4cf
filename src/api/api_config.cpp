#include "api/api_config.h"

#include "site.h"

namespace {
std::optional<QString> overridden;
}

std::optional<QString> ApiConfig::baseUrlOverride() { return overridden; }

void ApiConfig::setBaseUrlOverride(const QString& url) {
    overridden = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}

QString ApiConfig::baseUrl() { return strip(overridden.value_or(Site::serviceBaseUrl())); }

// Only one slash goes: "http://h//" keeps the path "/" that someone wrote on purpose.
QString ApiConfig::strip(QString url) {
    if (url.endsWith(u'/')) url.chop(1);
    return url;
}
