#include "site.h"

#include <gtest/gtest.h>

TEST(Site, BuiltInsPointAtTheLocalStandInUntilOverridden) {
    Site::overrideForTests({});
    EXPECT_EQ(Site::serviceBaseUrl(), QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(Site::realtimeUrl(), QStringLiteral("ws://127.0.0.1:8787/v1"));
    EXPECT_FALSE(Site::webBase().endsWith(u'/'));

    Site::overrideForTests({QStringLiteral("http://127.0.0.1:9"), {}, QStringLiteral("https://site.test//")});
    EXPECT_EQ(Site::serviceBaseUrl(), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(Site::realtimeUrl(), QStringLiteral("ws://127.0.0.1:8787/v1"));
    EXPECT_EQ(Site::webBase(), QStringLiteral("https://site.test"));
    Site::overrideForTests({});
}
