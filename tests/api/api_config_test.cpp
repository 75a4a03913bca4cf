/*
 * Checks that the service's base URL comes from the override when one is set and from the built-in
 * site otherwise, and that one trailing slash at most is removed.
 */
#include "api/api_config.h"

#include "site.h"

#include <gtest/gtest.h>

TEST(ApiConfig, StripsOneTrailingSlashFromTheBuiltInOrTheOverride) {
    struct Case {
        QString builtIn;
        QString overridden;
        QString expected;
    };
    // Two slashes show the limit: "//" at the end becomes "/", so this is not a full trim.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:8787"), {}, QStringLiteral("http://127.0.0.1:8787")},
        {QStringLiteral("https://api.orvane.example/"), {}, QStringLiteral("https://api.orvane.example")},
        {QStringLiteral("https://api.orvane.example//"), {}, QStringLiteral("https://api.orvane.example/")},
        {QStringLiteral("https://api.orvane.example"), QStringLiteral("http://127.0.0.1:9000/"),
         QStringLiteral("http://127.0.0.1:9000")},
        {QStringLiteral("https://api.orvane.example"), QStringLiteral("http://127.0.0.1:9000//"),
         QStringLiteral("http://127.0.0.1:9000/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.builtIn + u' ' + c.overridden).toStdString());
        Site::overrideForTests({.serviceBaseUrl = c.builtIn, .realtimeUrl = {}, .webBase = {}});
        ApiConfig::setBaseUrlOverride(c.overridden);
        EXPECT_EQ(ApiConfig::baseUrl(), c.expected);
        EXPECT_EQ(ApiConfig::baseUrlOverride().has_value(), !c.overridden.isEmpty());
    }
    // Both overrides outlive a single case, so they are cleared here to keep later tests from
    // seeing these URLs.
    ApiConfig::setBaseUrlOverride({});
    Site::overrideForTests({});
}
