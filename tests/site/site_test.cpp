#include "site.h"

#include <gtest/gtest.h>

TEST(Site, BuiltInsPointAtTheLocalStandInUntilOverridden) {
    Site::overrideForTests({});
    EXPECT_EQ(Site::serviceBaseUrl(), QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(Site::realtimeUrl(), QStringLiteral("ws://127.0.0.1:8787/v1"));
    EXPECT_FALSE(Site::webBase().endsWith(u'/'));
    EXPECT_EQ(Site::downloadDomain(), QStringLiteral("orvane.example"));

    Site::overrideForTests({QStringLiteral("http://127.0.0.1:9"), {}, QStringLiteral("https://site.test//")});
    EXPECT_EQ(Site::serviceBaseUrl(), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(Site::realtimeUrl(), QStringLiteral("ws://127.0.0.1:8787/v1"));
    EXPECT_EQ(Site::webBase(), QStringLiteral("https://site.test"));
    EXPECT_EQ(Site::downloadPage(), QStringLiteral("https://site.test/download"));
    Site::overrideForTests({{}, {}, {}, QStringLiteral("Localhost")});
    EXPECT_EQ(Site::downloadDomain(), QStringLiteral("localhost"));
    Site::overrideForTests({});
}

TEST(Site, PagesOfTheWebSiteKeepTheSlugInOneSegment) {
    Site::overrideForTests({{}, {}, QStringLiteral("https://site.test/")});
    struct Case {
        QString (*page)(const QString&);
        const char* slug;
        const char* expected;
    };
    const Case cases[] = {
        {&Site::newsPost, "spring-release", "https://site.test/news/spring-release"},
        {&Site::kbArticle, "root-access", "https://site.test/kb/root-access"},
        {&Site::kbArticle, "a/b?c=1#d", "https://site.test/kb/a%2Fb%3Fc%3D1%23d"},
        {&Site::newsPost, "café", "https://site.test/news/caf%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug);
        EXPECT_EQ(c.page(QString::fromUtf8(c.slug)), QString::fromUtf8(c.expected));
    }
    Site::overrideForTests({});
}
