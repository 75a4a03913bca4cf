#include "models/notification_settings.h"
#include "models/preferences.h"
#include "models/stream_preference.h"
#include "records/wire_rules.h"

#include "support/json_text.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(PreferencesJson, AnEmptyDocumentGivesTheDefaults) {
    const Preferences p = Preferences::fromJson(QJsonObject{});
    EXPECT_EQ(p.controlStyle, ControlStyle::floating);
    EXPECT_EQ(p.controlSide, ControlSide::right);
    EXPECT_EQ(p.backAction, BackAction::controlsThenExit);
    EXPECT_EQ(p.fit, StreamFit::contain);
    EXPECT_TRUE(p.keepAwake);
    EXPECT_TRUE(p.haptics);
    EXPECT_FALSE(p.showStats);
    EXPECT_EQ(p.theme, ThemeChoice::dark);
    EXPECT_TRUE(p.extras.isEmpty());
}

TEST(PreferencesJson, ReadsWireNamesExactly) {
    const Preferences p = Preferences::fromJson(json(R"({
        "viewer": {"control_style": "edge_tab", "control_side": "left", "back_action": "exit", "fit": "cover",
                   "keep_awake": false, "haptics": false, "show_stats": true},
        "appearance": {"theme": "light"},
        "extras": {"viewer_tour": 3}})"));
    EXPECT_EQ(p.controlStyle, ControlStyle::edgeTab);
    EXPECT_EQ(p.controlSide, ControlSide::left);
    EXPECT_EQ(p.backAction, BackAction::exit);
    EXPECT_EQ(p.fit, StreamFit::cover);
    EXPECT_FALSE(p.keepAwake);
    EXPECT_FALSE(p.haptics);
    EXPECT_TRUE(p.showStats);
    EXPECT_EQ(p.theme, ThemeChoice::light);
    EXPECT_EQ(p.extras.value("viewer_tour"_L1).toInt(), 3);

    const Preferences named = Preferences::fromJson(json(R"({"viewer": {"control_style": "edgeTab", "fit": "Cover"},
                                                              "appearance": {"theme": "LIGHT"}})"));
    EXPECT_EQ(named.controlStyle, ControlStyle::floating);
    EXPECT_EQ(named.fit, StreamFit::contain);
    EXPECT_EQ(named.theme, ThemeChoice::dark);
}

TEST(PreferencesJson, SectionsOfAnotherKindAreIgnoredButMistypedKeysFail) {
    const Preferences p = Preferences::fromJson(json(R"({"viewer": [1], "appearance": "light", "extras": 5})"));
    EXPECT_EQ(p.theme, ThemeChoice::dark);
    EXPECT_TRUE(p.extras.isEmpty());

    // A present null is of the wrong kind too; only an absent key keeps the default.
    for (const char* doc : {R"({"viewer": {"fit": 1}})", R"({"viewer": {"keep_awake": "yes"}})",
                            R"({"appearance": {"theme": true}})", R"({"viewer": {"show_stats": 0}})",
                            R"({"viewer": {"control_side": null}})", R"({"viewer": {"haptics": null}})",
                            R"({"appearance": {"theme": null}})"}) {
        SCOPED_TRACE(doc);
        EXPECT_THROW(Preferences::fromJson(json(doc)), DecodingFault);
    }
}

TEST(PreferencesJson, RoundTrips) {
    Preferences p;
    p.controlStyle = ControlStyle::hidden;
    p.backAction = BackAction::exit;
    p.theme = ThemeChoice::system;
    p.showStats = true;
    p.setLowestLatency(true);
    p.extras.insert("viewer_tour"_L1, QJsonObject{{"seen"_L1, true}});
    const QJsonObject written = p.toJson();
    EXPECT_EQ(written.value("viewer"_L1).toObject().value("control_style"_L1), "hidden");
    EXPECT_EQ(written.value("viewer"_L1).toObject().value("back_action"_L1), "exit");
    EXPECT_EQ(written.value("appearance"_L1).toObject().value("theme"_L1), "system");

    const Preferences back = Preferences::fromJson(written);
    EXPECT_EQ(back.toJson(), written);
    EXPECT_TRUE(back.lowestLatency());
}

TEST(PreferencesExtras, FlagsAreStoredOnlyWhenTrue) {
    Preferences p;
    p.setSidebarCollapsed(true);
    p.setLowLatencyAudio(true);
    EXPECT_TRUE(p.extras.value("desktop_sidebar_collapsed"_L1).toBool());
    EXPECT_TRUE(p.lowLatencyAudio());
    p.setSidebarCollapsed(false);
    EXPECT_FALSE(p.extras.contains("desktop_sidebar_collapsed"_L1));
    EXPECT_FALSE(p.sidebarCollapsed());
    p.extras.insert("viewer_lowest_latency"_L1, "true");
    EXPECT_FALSE(p.lowestLatency());   // only the JSON true counts
}

TEST(PreferencesExtras, MutedDevicesAreASortedListThatVanishesWhenEmpty) {
    Preferences p;
    p.setMuted(QStringLiteral("b"), true);
    p.setMuted(QStringLiteral("a"), true);
    p.setMuted(QStringLiteral("a"), true);
    EXPECT_EQ(p.extras.value("viewer_muted_devices"_L1).toArray(), QJsonArray({"a", "b"}));
    EXPECT_TRUE(p.mutedFor(QStringLiteral("b")));
    EXPECT_FALSE(p.mutedFor(QStringLiteral("c")));
    p.setMuted(QStringLiteral("a"), false);
    p.setMuted(QStringLiteral("b"), false);
    EXPECT_FALSE(p.extras.contains("viewer_muted_devices"_L1));

    p.extras.insert("viewer_muted_devices"_L1, QJsonArray({"x", 4, true}));
    EXPECT_EQ(p.mutedDevices(), QSet<QString>{QStringLiteral("x")});
    p.extras.insert("viewer_muted_devices"_L1, "x");
    EXPECT_TRUE(p.mutedDevices().isEmpty());
}

TEST(PreferencesExtras, ControlOffsetIsRoundedWhenStoredAndClampedWhenRead) {
    Preferences p;
    EXPECT_DOUBLE_EQ(p.controlOffset(), -0.1);
    p.setControlOffset(0.12345);
    EXPECT_DOUBLE_EQ(p.extras.value("viewer_control_offset"_L1).toDouble(), 0.123);
    EXPECT_DOUBLE_EQ(p.controlOffset(), 0.123);
    p.setControlOffset(2);
    EXPECT_DOUBLE_EQ(p.extras.value("viewer_control_offset"_L1).toDouble(), 2.0);   // stored unclamped
    EXPECT_DOUBLE_EQ(p.controlOffset(), 0.85);
    p.setControlOffset(-7);
    EXPECT_DOUBLE_EQ(p.controlOffset(), -0.85);
    p.extras.insert("viewer_control_offset"_L1, "0.5");
    EXPECT_DOUBLE_EQ(p.controlOffset(), -0.1);
    p.setControlOffset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(p.controlOffset(), -0.1);
    // Too large to scale for rounding, and with no fraction to round: stored as given, never inf.
    for (const double huge : {1e306, -1e306, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(huge);
        p.setControlOffset(huge);
        EXPECT_EQ(p.extras.value("viewer_control_offset"_L1).toDouble(), huge);
        EXPECT_DOUBLE_EQ(p.controlOffset(), huge > 0 ? 0.85 : -0.85);
    }
}

TEST(PreferencesExtras, GroupsKeepOnlyWellFormedEntries) {
    Preferences p;
    p.extras.insert("desktop_groups"_L1, json(R"({"g": [
        {"id": "g1", "name": "Work", "devices": ["d1", 2, "d2"], "color": "teal"},
        {"id": "g2", "devices": ["d3"]},
        {"id": "g3", "name": "Play", "color": 5, "devices": "d4"},
        "junk"]})").value("g"_L1));
    const auto groups = p.deviceGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].devices, (QStringList{"d1", "d2"}));
    EXPECT_EQ(groups[0].color, "teal");
    EXPECT_EQ(groups[1].name, "Play");
    EXPECT_EQ(groups[1].color, std::nullopt);
    EXPECT_TRUE(groups[1].devices.isEmpty());

    p.setDeviceGroups(groups);
    EXPECT_EQ(p.deviceGroups(), groups);
    EXPECT_FALSE(p.extras.value("desktop_groups"_L1).toArray()[1].toObject().contains("color"_L1));
    p.setDeviceGroups({});
    EXPECT_FALSE(p.extras.contains("desktop_groups"_L1));
}

TEST(DeviceGroupIds, BaseThirtySixMicrosecondsAndNeverRepeated) {
    TestClock clock;
    const qint64 nowUs = clock.nowMs() * 1000;
    const QString first = DeviceGroup::newId();
    const QString second = DeviceGroup::newId();   // within the same millisecond
    ASSERT_TRUE(first.startsWith(QLatin1Char('g')));
    bool ok = false;
    const qint64 firstUs = first.mid(1).toLongLong(&ok, 36);
    ASSERT_TRUE(ok);
    EXPECT_GE(firstUs, nowUs);
    EXPECT_LT(firstUs, nowUs + 1000);
    EXPECT_EQ(first.mid(1), first.mid(1).toLower());
    EXPECT_EQ(second.mid(1).toLongLong(nullptr, 36), firstUs + 1);
}

TEST(StreamPreferenceValue, CopyWithAndEquality) {
    const StreamPreference base{StreamQualityChoice::balanced, 720, 1280};
    EXPECT_EQ(base.copyWith(StreamQualityChoice::high, std::nullopt, std::nullopt, true).quality, std::nullopt);
    EXPECT_EQ(base.copyWith(StreamQualityChoice::high).quality, StreamQualityChoice::high);
    EXPECT_EQ(base.copyWith(std::nullopt, 1080), (StreamPreference{StreamQualityChoice::balanced, 1080, 1280}));
    EXPECT_EQ(base.copyWith(), base);
    EXPECT_NE(base, StreamPreference{});
    EXPECT_EQ(qHash(base), qHash(StreamPreference{StreamQualityChoice::balanced, 720, 1280}));
    EXPECT_NE(qHash(StreamPreference{std::nullopt, 0, 0}), qHash(StreamPreference{}));
}

TEST(PreferenceChoices, ParsersAndNames) {
    EXPECT_EQ(StreamQualityChoice::parse(QStringLiteral("Data Saver")), StreamQualityChoice::dataSaver);
    EXPECT_EQ(StreamQualityChoice::parse(QStringLiteral("AUTO")), StreamQualityChoice::automatic);
    EXPECT_EQ(StreamQualityChoice::parse(QStringLiteral("data-saver")), std::nullopt);
    EXPECT_EQ(StreamQualityChoice::parse(std::nullopt), std::nullopt);
    EXPECT_EQ(StreamQualityChoice(StreamQualityChoice::automatic).wireName(), "auto");
    EXPECT_EQ(ControlSide::parse(u"Left"), ControlSide::right);
    EXPECT_EQ(BackAction::parse(u"controls_then_exit"), BackAction::controlsThenExit);
    EXPECT_EQ(ThemeChoice(ThemeChoice::system).label(), "Follow the system");
    EXPECT_EQ(ControlStyle(ControlStyle::hidden).hint(), "Nothing over the stream; Back opens controls");
    EXPECT_EQ(NotificationCategory::parse(u"sharing"), NotificationCategory::sharing);
    EXPECT_EQ(NotificationCategory::parse(u"Sharing"), std::nullopt);
}

TEST(NotificationSettingsJson, FreshSettingsMailEveryCategoryButDeviceStatus) {
    const NotificationSettings s;
    for (const auto category : NotificationCategory::all) {
        SCOPED_TRACE(NotificationCategory(category).name().toStdString());
        EXPECT_TRUE(s.pushFor(category));
        EXPECT_EQ(s.emailFor(category), category != NotificationCategory::device);
    }
    EXPECT_EQ(NotificationSettings::fromJson(QJsonObject{}).emailOn, s.emailOn);
}

TEST(NotificationSettingsJson, ReadsOnlyValuesOfTheRightKind) {
    const auto s = NotificationSettings::fromJson(json(R"({
        "push": false, "email": "no",
        "categories": {"billing": {"push": false, "email": "off"}, "storage": {"email": false}, "weather": {"push": false},
                       "support": true},
        "quiet_hours": {"enabled": true, "start": "23:30", "end": 7, "timezone_offset_minutes": 90.9}})"));
    EXPECT_FALSE(s.push);
    EXPECT_TRUE(s.email);
    EXPECT_FALSE(s.pushFor(NotificationCategory::billing));
    EXPECT_TRUE(s.emailFor(NotificationCategory::billing));   // a text leaves the switch as it was
    EXPECT_FALSE(s.emailFor(NotificationCategory::storage));
    EXPECT_TRUE(s.pushFor(NotificationCategory::support));
    EXPECT_TRUE(s.quietHours);
    EXPECT_EQ(s.quietStart, "23:30");
    EXPECT_EQ(s.quietEnd, "07:00");
    EXPECT_TRUE(s.quietAllowCritical);
    EXPECT_EQ(s.timezoneOffsetMinutes, 90);
}

TEST(NotificationSettingsJson, WritesEveryCategoryAndTheCurrentLocalOffset) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    TestClock clock;   // 1 March: CET, one hour ahead of UTC
    NotificationSettings s;
    s.timezoneOffsetMinutes = -300;
    s.pushOn[NotificationCategory::security] = false;
    const QJsonObject out = s.toJson();
    const QJsonObject categories = out.value("categories"_L1).toObject();
    EXPECT_EQ(categories.size(), 6);
    EXPECT_FALSE(categories.value("security"_L1).toObject().value("push"_L1).toBool());
    EXPECT_FALSE(categories.value("device"_L1).toObject().value("email"_L1).toBool());
    EXPECT_EQ(out.value("quiet_hours"_L1).toObject().value("timezone_offset_minutes"_L1).toInt(), 60);
    EXPECT_EQ(out.value("quiet_hours"_L1).toObject().value("start"_L1), "22:00");

    const auto back = NotificationSettings::fromJson(out);
    EXPECT_EQ(back.pushOn, s.pushOn);
    EXPECT_EQ(back.emailOn, s.emailOn);
}
