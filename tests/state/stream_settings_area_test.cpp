#include "phones_fixture.h"

#include "state/stream_settings_area.h"
#include "storage/local_store.h"

#include "support/memory_secure_store.h"
#include "support/scoped_time_zone.h"

#include <QJsonArray>

using test::DevicesStandinTest;
using test::run;

namespace {

const QString streamedPhone = QStringLiteral("ph-1001");    // seeded with balanced at 1080 × 1920
const QString scheduledPhone = QStringLiteral("ph-1002");    // no stream quality; a restart schedule

class StreamSettingsTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // Writes made by the area land in `stored`, so a test can read what was saved and can also
        // plant values before a load.
        test::answerSecureStoreFrom(stored);
        run(state.phones().loadDevices());
        // Taken after the list has loaded, so the load's own requests lie before the mark.
        firstRequest = standin().requests().size();
    }
    void TearDown() override {
        // The handler answers from `stored`, a member of this object, so it is removed before the
        // object goes away.
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        DevicesStandinTest::TearDown();
    }
    StreamSettingsArea& area() { return state.streamSettings(); }
    // Looks the phone up again on each call, so the result shows the record as it is at that
    // moment.
    const StreamPreference& streamOf(const QString& id) { return state.phones().device(id).stream; }
    QList<QJsonObject> patches(const QString& id) { return requestsTo("PATCH", "/v1/devices/" + id); }
    // A missing key reads as an empty string, which parses to no document and so to an empty
    // object. "Nothing stored" and "{}" therefore look the same here.
    QJsonObject storedModes() const {
        return QJsonDocument::fromJson(stored.value(LocalStore::streamQualityManual).toUtf8()).object();
    }

    QHash<QString, QString> stored;
};

// Equal to what streamedPhone is seeded with, and so also the value expected back after a refusal.
const StreamPreference seededStream{StreamQualityChoice::balanced, 1080, 1920};

}  // namespace

TEST_F(StreamSettingsTest, AnAcceptedChangeSendsItAndTakesTheAnsweredSetting) {
    ASSERT_EQ(streamOf(streamedPhone), seededStream);
    run(area().updateDeviceStream(streamedPhone, StreamQualityChoice::high, 720, 1280));
    ASSERT_EQ(patches(streamedPhone).size(), 1);
    EXPECT_EQ(patches(streamedPhone)[0]["body"].toObject(),
              (QJsonObject{{"stream_quality", "high"}, {"resolution", QJsonObject{{"width", 720}, {"height", 1280}}}}));
    EXPECT_EQ(streamOf(streamedPhone), (StreamPreference{StreamQualityChoice::high, 720, 1280}));
}

TEST_F(StreamSettingsTest, ARefusalRestoresTheSettingAndFailsAndTheServiceStillStoresSettings) {
    // A value the service refuses (422) is a refusal like a 500: the next change is still sent.
    for (const int status : {500, 422}) {
        SCOPED_TRACE(status);
        standin().script("PATCH", "/v1/devices/" + streamedPhone, {error(status, status == 422 ? "invalid_value" : "internal")});
        QList<StreamPreference> shown;
        // Reads the setting at each notification, so `shown` holds what a screen would have drawn,
        // the attempted value included.
        const auto watch = QObject::connect(&state, &AppState::changed, &state, [&] { shown.append(streamOf(streamedPhone)); });
        EXPECT_EQ(refusal(area().updateDeviceStream(streamedPhone, std::nullopt, 1080, 2400)).status(), status);
        // `shown` belongs to one round of the loop. A connection left open would append to a list
        // that no longer exists in the next round.
        QObject::disconnect(watch);
        // No quality was passed, so the record keeps balanced while the size becomes 1080 by 2400,
        // then returns to the seeded 1080 by 1920.
        EXPECT_EQ(shown, (QList<StreamPreference>{{StreamQualityChoice::balanced, 1080, 2400}, seededStream}));
        EXPECT_TRUE(state.phones().streamSettingsStored());
    }
    run(area().updateDeviceStream(streamedPhone, StreamQualityChoice::dataSaver));
    // Two refused requests and this one: a refusal does not turn sending off.
    EXPECT_EQ(patches(streamedPhone).size(), 3);
    EXPECT_EQ(streamOf(streamedPhone).quality, StreamQualityChoice::dataSaver);
}

TEST_F(StreamSettingsTest, AServiceWithoutTheRouteKeepsLaterChangesLocal) {
    standin().script("PATCH", "/v1/devices/" + streamedPhone, {error(404, "unknown")});
    // The 404 does not come out as an exception here. The old setting returns and
    // streamSettingsStored() turns false.
    run(area().updateDeviceStream(streamedPhone, StreamQualityChoice::high));
    EXPECT_EQ(streamOf(streamedPhone), seededStream);
    EXPECT_FALSE(state.phones().streamSettingsStored());

    run(area().updateDeviceStream(streamedPhone, std::nullopt, 1080, 1920));
    run(area().updateDeviceStream(scheduledPhone, std::nullopt, 1080, 1920));
    EXPECT_EQ(streamOf(scheduledPhone), (StreamPreference{std::nullopt, 1080, 1920}));
    // The count stays at the one request that met the 404, and the other phone sends none either:
    // what was learned from one phone holds for both.
    EXPECT_EQ(patches(streamedPhone).size(), 1);
    EXPECT_TRUE(patches(scheduledPhone).isEmpty());
}

TEST_F(StreamSettingsTest, AQualityModeIsStoredWholeAndSendsOnlyWhatChanges) {
    run(area().setStreamQualityMode(scheduledPhone, StreamQualityChoice::automatic));
    EXPECT_TRUE(patches(scheduledPhone).isEmpty());   // it holds no quality to clear
    EXPECT_EQ(storedModes(), QJsonObject());
    // Needed beside the check above, since a missing key would also read as an empty object. Here
    // an empty map really was written.
    EXPECT_TRUE(stored.contains(LocalStore::streamQualityManual));

    run(area().setStreamQualityMode(streamedPhone, StreamQualityChoice::high));
    run(area().setStreamQualityMode(scheduledPhone, StreamQualityChoice::dataSaver));
    EXPECT_EQ(storedModes(), (QJsonObject{{streamedPhone, "high"}, {scheduledPhone, "data_saver"}}));
    EXPECT_EQ(area().streamQualityMode(streamedPhone), StreamQualityChoice::high);

    run(area().setStreamQualityMode(streamedPhone, StreamQualityChoice::automatic));
    // Automatic travels as null, which clears the quality, and the phone's entry leaves the stored
    // map instead of being saved as a value.
    EXPECT_EQ(patches(streamedPhone).last()["body"].toObject(), (QJsonObject{{"stream_quality", QJsonValue::Null}}));
    EXPECT_EQ(storedModes(), (QJsonObject{{scheduledPhone, "data_saver"}}));
    EXPECT_EQ(area().streamQualityMode(streamedPhone), StreamQualityChoice::automatic);

    // A phone that is not listed keeps its stored choice and fails.
    EXPECT_THROW(run(area().setStreamQualityMode("ph-none", StreamQualityChoice::high)), std::out_of_range);
    // The choice is written before the missing phone makes the call throw, so its entry remains.
    EXPECT_EQ(storedModes().value("ph-none").toString(), QStringLiteral("high"));
}

TEST_F(StreamSettingsTest, StoredModesSkipWhatIsNotAManualChoice) {
    // Of five entries two survive: "auto" is no manual choice, 5 is not text and "nonsense" names
    // no quality. "Data Saver" is accepted although the area itself writes "data_saver".
    stored.insert(LocalStore::streamQualityManual,
                  QStringLiteral(R"({"a":"high","b":"auto","c":5,"d":"nonsense","e":"Data Saver"})"));
    run(area().loadQualityModes());
    EXPECT_EQ(area().qualityModes(), (QHash<QString, StreamQualityChoice>{{"a", StreamQualityChoice::high},
                                                                            {"e", StreamQualityChoice::dataSaver}}));
}

TEST_F(StreamSettingsTest, TheCeilingIsReleasedOnlyOnTheAccountsOwnPhoneInAutomaticMode) {
    // The lent phone holds a quality that could be released, so the empty request list below can
    // be put down to `shared_from`.
    state.put(QJsonObject{{"id", "ph-shared"}, {"name", "Lent"}, {"state", "online"}, {"region", "US"}, {"plan", "cloud"},
                          {"restart_schedule", QJsonValue::Null},
                          {"shared_from", QJsonObject{{"share_id", "s1"}, {"owner_email", "o@x"}}},
                          {"stream", QJsonObject{{"quality", "high"}}}});
    run(area().releaseQualityCeiling("ph-shared"));
    EXPECT_TRUE(patches("ph-shared").isEmpty());

    run(area().releaseQualityCeiling(scheduledPhone));   // no quality held
    EXPECT_TRUE(patches(scheduledPhone).isEmpty());
    run(area().releaseQualityCeiling(streamedPhone));
    ASSERT_EQ(patches(streamedPhone).size(), 1);
    EXPECT_EQ(streamOf(streamedPhone).quality, std::nullopt);
}

TEST_F(StreamSettingsTest, ANewScheduleGetsItsNextRunLocallyAndTheServicesWhenItAnswersOne) {
    // Set before the schedule is built, because the offset of 0 expected below depends on the
    // local zone.
    ScopedTimeZone zone(ScopedTimeZone::utc);
    const RestartSchedule asked(QStringLiteral("04:00"), {1});
    const QDateTime expectedNext = asked.nextAfter(clock.now());
    // An answer without a schedule leaves the locally computed next run in place.
    standin().script("PUT", "/v1/devices/" + streamedPhone + "/restart-schedule", {QJsonObject{{"body", QJsonObject{}}}});
    QList<std::optional<QDateTime>> shown;
    QObject::connect(&state, &AppState::changed, &state, [&] {
        const auto& schedule = state.phones().device(streamedPhone).restartSchedule;
        shown.append(schedule ? schedule->nextAt() : std::nullopt);
    });
    run(area().setRestartSchedule(streamedPhone, asked));
    // One notification when the schedule is set and one after the answer, with the same next run
    // in both.
    EXPECT_EQ(shown, (QList<std::optional<QDateTime>>{expectedNext, expectedNext}));
    EXPECT_EQ(state.phones().device(streamedPhone).restartSchedule->timezoneOffsetMinutes(), 0);

    // An answer carrying its own next run wins over ours.
    const QString answeredNext = QStringLiteral("2031-03-04T05:30:00Z");
    const QJsonObject answered{{"time", "05:30"}, {"days", QJsonArray{}}, {"timezone_offset_minutes", 0}, {"next_at", answeredNext}};
    standin().script("PUT", "/v1/devices/" + streamedPhone + "/restart-schedule",
                     {QJsonObject{{"body", QJsonObject{{"restart_schedule", answered}}}}});
    run(area().setRestartSchedule(streamedPhone, RestartSchedule(QStringLiteral("05:30"))));
    const auto sent = requestsTo("PUT", "/v1/devices/" + streamedPhone + "/restart-schedule").last()["body"].toObject();
    EXPECT_EQ(sent["time"].toString(), QStringLiteral("05:30"));
    EXPECT_EQ(state.phones().device(streamedPhone).restartSchedule->nextAt(),
              QDateTime::fromString(answeredNext, Qt::ISODate).toLocalTime());
}

TEST_F(StreamSettingsTest, AScheduleCarriesTheZonesOffsetInWholeMinutesTruncatedTowardZero) {
    struct Case {
        const char* tz;   // POSIX: the sign is west of Greenwich
        int minutes;
    };
    // Half minutes decide the last two rows. 3:30:30 west is -12630 seconds, or -210.5 minutes,
    // kept as -210 where rounding down would give -211; 5:45:30 east is 345.5 minutes, kept as
    // 345.
    const Case cases[] = {
        {"XXX+3:30", -210}, {"XXX-5:45", 345}, {"XXX+3:30:30", -210}, {"XXX-5:45:30", 345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        // Lives for one round and stands before the schedule is made, so each schedule is built
        // under its own row's zone.
        ScopedTimeZone zone(c.tz);
        run(area().setRestartSchedule(streamedPhone, RestartSchedule(QStringLiteral("04:00"))));
        EXPECT_EQ(state.phones().device(streamedPhone).restartSchedule->timezoneOffsetMinutes(), c.minutes);
        const auto sent = requestsTo("PUT", "/v1/devices/" + streamedPhone + "/restart-schedule").last()["body"].toObject();
        EXPECT_EQ(sent["timezone_offset_minutes"].toInt(), c.minutes);
    }
}

TEST_F(StreamSettingsTest, RemovingAScheduleTheServiceCannotRemoveRestoresItAndFails) {
    const auto before = state.phones().device(scheduledPhone).restartSchedule;
    // A schedule must exist first. Otherwise the comparison after the refusal would hold for two
    // empty values.
    ASSERT_TRUE(before);
    standin().script("DELETE", "/v1/devices/" + scheduledPhone + "/restart-schedule", {error(404, "unknown")});
    // Unlike a stream change, which absorbs a 404, a removal passes it on to the caller after
    // putting the schedule back.
    EXPECT_TRUE(refusal(area().setRestartSchedule(scheduledPhone, std::nullopt)).isRouteMissing());
    EXPECT_EQ(state.phones().device(scheduledPhone).restartSchedule, before);
    EXPECT_FALSE(state.phones().restartScheduleSupported());

    // The support flag is off by now, yet the removal is still tried and this time goes through.
    run(area().setRestartSchedule(scheduledPhone, std::nullopt));   // the stand-in itself removes it
    EXPECT_FALSE(state.phones().device(scheduledPhone).restartSchedule);
}
