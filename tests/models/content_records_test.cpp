#include "models/apk_install.h"
#include "models/app_notification.h"
#include "models/app_release.h"
#include "models/app_version.h"
#include "models/file_kind.h"
#include "models/file_transfer.h"
#include "models/kb_category.h"
#include "models/model_palette.h"
#include "models/news_post.h"
#include "records/wire_rules.h"
#include "site.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(FileKindByExtension, AnyLetterCase) {
    struct Case { const char* name; FileKind kind; };
    const Case cases[] = {
        {"IMG_1.JPG", FileKind::image},     {"a.heic", FileKind::image},        {"song.Flac", FileKind::audio},
        {"voice.m4a", FileKind::audio},     {"backup.tar.gz", FileKind::document}, {"README", FileKind::document},
        {"photo.png.txt", FileKind::document}, {"archive.", FileKind::document}, {".mp3", FileKind::audio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileKindFor(QString::fromUtf8(c.name)), c.kind);
    }
}

TEST(QueueRecords, StartInTheirInitialState) {
    const FileTransfer transfer{.fileName = u"a.png"_s, .sizeLabel = u"2 KB"_s, .direction = TransferDirection::fromPhone};
    EXPECT_EQ(transfer.timeLabel, "now");
    EXPECT_EQ(transfer.state, TransferState::inProgress);
    EXPECT_EQ(transfer.progress, 0);
    EXPECT_EQ(transfer.error, std::nullopt);

    const ApkInstall install{.fileName = u"app.apk"_s};
    EXPECT_EQ(install.state, ApkState::uploading);
    EXPECT_EQ(install.timeLabel, "just now");
}

TEST(NewsPostSeverity, StateFirstThenSeverity) {
    struct Case { const char* state; const char* severity; bool severe; };
    const Case cases[] = {
        {"resolved", "critical", false}, {"monitoring", "major", false}, {"investigating", "", true},
        {"investigating", "minor", false}, {"", "major", true},          {"Resolved", "major", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + "/" + c.severity);
        const NewsPost post{.severity = QString::fromUtf8(c.severity), .state = QString::fromUtf8(c.state)};
        EXPECT_EQ(post.isSevere(), c.severe);
    }
}

TEST(KbCategoryFromJson, NeedsSlugAndTitleAndSkipsArticlesWithoutSlug) {
    const auto category = KbCategory::fromJson(json(R"({"slug": "billing", "title": "Billing", "articles": [
        {"slug": "refunds", "title": "Refunds", "summary": "How refunds work"},
        {"title": "No slug"}, {"slug": ""}, {"slug": 5}, "loose", {"slug": "wallet"}]})"));
    ASSERT_TRUE(category.has_value());
    EXPECT_EQ(category->icon, "");
    const QList<KbArticle> expected = {{u"refunds"_s, u"Refunds"_s, u"How refunds work"_s}, {u"wallet"_s, u""_s, u""_s}};
    EXPECT_EQ(category->articles, expected);

    const auto empty = KbCategory::fromJson(json(R"({"slug": "s", "title": "T", "icon": "card"})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->icon, "card");
    EXPECT_TRUE(empty->articles.isEmpty());

    EXPECT_EQ(KbCategory::fromJson(json(R"({"slug": "s"})")), std::nullopt);
    EXPECT_EQ(KbCategory::fromJson(json(R"({"slug": "", "title": "T"})")), std::nullopt);
    for (const char* bad : {R"({"slug": 1, "title": "T"})", R"({"slug": "s", "title": "T", "icon": 2})",
                            R"({"slug": "s", "title": "T", "articles": {}})",
                            R"({"slug": "s", "title": "T", "articles": [{"slug": "a", "title": 3}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(KbCategory::fromJson(json(bad)), DecodingFault);
    }
}

TEST(AppVersionCompare, AgainstTheRunningVersion) {
    struct Case { const char* other; bool newer; };
    const Case cases[] = {
        {"1.12.74", true},  {"1.13", true},        {"2", true},        {" 1.13", true},     {"1.12.73.1", true},
        {"1.12.73", false}, {"1.12.73.0", false},  {"1.12", false},    {"1.2.99", false},   {"v1.13", false},
        {"", false},        {"  ", false},         {"1.13-beta", true}, {"1.12.x", false},  {"01.012.074", true},
        {"99999999999999999999999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(AppVersion::isBelow(u"1.12.73", QString::fromUtf8(c.other)), c.newer);
        EXPECT_FALSE(AppVersion::isBelow(QString::fromUtf8(c.other), u"1.12.73") && c.newer);
    }
    EXPECT_FALSE(AppVersion::isBelow(u"", u"1.0"));
    EXPECT_FALSE(AppVersion::isBelow(u"dev", u"1.0"));
    EXPECT_EQ(AppVersion::current(), Site::appVersion());
}

TEST(AppVersionParts, LeadingDigitsOfEachTrimmedPiece) {
    struct Case { const char* text; QList<qint64> parts; };
    const Case cases[] = {
        {"1.12.73", {1, 12, 73}},
        {"2-beta. 3 .x", {2, 3, 0}},
        {"", {0}},
        {"1..2", {1, 0, 2}},
        {"99999999999999999999", {std::numeric_limits<qint64>::max()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppVersion::parts(QString::fromUtf8(c.text)), c.parts);
    }
    EXPECT_TRUE(AppVersion::isVersion(u" \t7"));
    EXPECT_FALSE(AppVersion::isVersion(u"v1"));
    EXPECT_FALSE(AppVersion::isVersion(u"\u0661.2"));   // only ASCII digits count
}

TEST(AppReleaseGate, EmptyVersionsNeverBlockOrOffer) {
    const AppRelease none{};
    EXPECT_FALSE(none.blocks());
    EXPECT_FALSE(none.isNewerThan());

    const AppRelease ahead{.minimum = u""_s, .latest = u"999.0"_s};
    EXPECT_FALSE(ahead.blocks());
    EXPECT_TRUE(ahead.isNewerThan());

    const AppRelease required{.minimum = u"999"_s, .latest = u"999"_s};
    EXPECT_TRUE(required.blocks());

    const AppRelease old{.minimum = u"0.1"_s, .latest = AppVersion::current()};
    EXPECT_FALSE(old.blocks());
    EXPECT_FALSE(old.isNewerThan());
}

TEST(AppNotificationAccent, EachKindHasItsPaletteColour) {
    setModelPaletteProvider([] {
        return ModelPalette{.accent = 1, .online = 2, .warning = 3, .error = 4, .offline = 5, .maintenance = 6,
                            .textSecondary = 7};
    });
    struct Case { NotificationKind kind; quint32 colour; };
    const Case cases[] = {
        {NotificationKind::deviceReady, 2}, {NotificationKind::appEvent, 1}, {NotificationKind::caution, 3},
        {NotificationKind::critical, 4},    {NotificationKind::info, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(AppNotification{.kind = c.kind}.accentColor(), c.colour);
    }
    setModelPaletteProvider({});
}
