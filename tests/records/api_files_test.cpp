/*
 * Pins how answers about files, proxies and device profiles are read, most of all their lists. In
 * the lists of results and imports, an entry that is not an object is skipped, but a list key
 * holding the wrong kind of value throws; the profile list is more tolerant and comes back empty.
 * Failure entries get a fallback text, so there is something to show even when no reason was sent.
 * The profile-apply tests turn several flags into one outcome, tested in a fixed order.
 */
#include "records/api_device_profile.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "records/api_profile_apply.h"
#include "records/api_proxy_device_apply.h"
#include "records/api_proxy_import.h"
#include "records/api_proxy_result.h"

#include "support/json_text.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ApiFileEntryRecord, ReadsAnEntry) {
    const ApiFileEntry entry(json(R"({"path": "/sdcard/a.png", "name": "a.png", "size": 2048.0,
        "mod_time": "2025-03-01T10:00:00Z"})"));
    EXPECT_EQ(entry.path(), "/sdcard/a.png");
    EXPECT_FALSE(entry.isDir());
    EXPECT_EQ(entry.size(), 2048);
    EXPECT_TRUE(entry.modTime().has_value());
    // A missing is_dir means a plain file, but the text "true" throws instead of being taken as a
    // boolean.
    EXPECT_THROW(ApiFileEntry(json(R"({"is_dir": "true"})")).isDir(), DecodingFault);
}

// The shown text is the message, else the code, else "Failed"; a null message counts as missing,
// so "/c" shows "gone". Of the eight entries, 7, "x" and null are skipped. The empty object is
// kept, with an empty path and "Failed", which leaves five.
TEST(ApiFileOpResultFailed, MessageFallsBackToCodeThenFailed) {
    const ApiFileOpResult result(json(R"({"failed": [
        {"path": "/a", "message": "Busy", "code": "busy"},
        {"path": "/b", "code": "denied"},
        {"path": "/c", "message": null, "code": "gone"},
        {"path": "/d"},
        7, "x", null,
        {}]})"));
    const QList<ApiFileOpResult::Failure> expected = {
        {u"/a"_s, u"Busy"_s}, {u"/b"_s, u"denied"_s}, {u"/c"_s, u"gone"_s}, {u"/d"_s, u"Failed"_s}, {u""_s, u"Failed"_s},
    };
    EXPECT_EQ(result.failed(), expected);

    EXPECT_TRUE(ApiFileOpResult(QJsonObject{}).failed().isEmpty());
    // Skipping applies to whole entries only. Once an entry is an object, a path or code of the
    // wrong kind throws for the entire list.
    for (const char* answer : {R"({"failed": {}})", R"({"failed": [{"path": 3}]})", R"({"failed": [{"code": 404}]})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(ApiFileOpResult(json(answer)).failed(), DecodingFault);
    }
}

TEST(ApiProxyRecord, BypassInTextFormAndTheSwitchDefaultsOn) {
    const ApiProxy proxy(json(R"({"proxy_id": "sp1", "scheme": "socks5", "host": "h", "port": 1080,
        "bypass": [10, "*.local", 1.5, true, null]})"));
    EXPECT_EQ(proxy.proxyId(), "sp1");
    EXPECT_EQ(proxy.port(), 1080);
    // Nothing is dropped from the bypass list: each entry is turned into text, so 10 becomes "10"
    // and even null becomes "null".
    EXPECT_EQ(proxy.bypass(), (QStringList{u"10"_s, u"*.local"_s, u"1.5"_s, u"true"_s, u"null"_s}));
    EXPECT_TRUE(proxy.enabled());
    // enabled() is true here by default only; reportsEnabled() tells whether the key was sent, and
    // a null counts as sent.
    EXPECT_FALSE(proxy.reportsEnabled());

    const ApiProxy off(json(R"({"enabled": false})"));
    EXPECT_FALSE(off.enabled());
    EXPECT_TRUE(off.reportsEnabled());
    EXPECT_TRUE(ApiProxy(json(R"({"enabled": null})")).reportsEnabled());
    EXPECT_THROW(ApiProxy(json(R"({"bypass": "*.local"})")).bypass(), DecodingFault);
}

TEST(ApiProxyResultRecord, StrictProxyObject) {
    const ApiProxyResult result(json(R"({"proxy": {"host": "h"}, "applied": false, "apply_error": "unreachable"})"));
    EXPECT_EQ(result.proxy()->host(), "h");
    EXPECT_FALSE(result.applied());
    // The proxy was reported as not applied. An answer without the key gives false here, so check
    // this before reading anything into applied().
    EXPECT_TRUE(result.reportsApplied());
    EXPECT_EQ(result.applyError(), "unreachable");
    EXPECT_FALSE(ApiProxyResult(QJsonObject{}).reportsApplied());
    EXPECT_EQ(ApiProxyResult(QJsonObject{}).proxy(), std::nullopt);
    EXPECT_THROW(ApiProxyResult(json(R"({"proxy": "h:1"})")).proxy(), DecodingFault);
}

// Numeric ids are converted to text, 42 to "42", so they can be compared with the ids of phones. A
// missing source reads as "custom".
TEST(ApiSavedProxyRecord, DeviceIdsInTextForm) {
    const ApiSavedProxy proxy(json(R"({"id": "sp1", "device_ids": ["d1", 42]})"));
    EXPECT_EQ(proxy.deviceIds(), (QStringList{u"d1"_s, u"42"_s}));
    EXPECT_EQ(proxy.source(), "custom");
    EXPECT_THROW(ApiSavedProxy(json(R"({"device_ids": {}})")).deviceIds(), DecodingFault);
}

// Two of the four entries are objects, so devices[1] is the fourth entry, "d3". Positions shift
// when entries are skipped, so results must be matched by deviceId(), not by index.
TEST(ApiProxyDeviceApplyList, SkipsWhatIsNotAnObject) {
    const auto devices = ApiProxyDeviceApply::listOf(json(R"({"devices": [
        {"device_id": "d1", "applied": true}, "d2", 3, {"device_id": "d3", "apply_error": "offline"}]})"));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].applied(), true);
    EXPECT_EQ(devices[1].deviceId(), "d3");
    // Unlike in ApiProxyResult, applied() is optional here, and nullopt means no result was given,
    // which is not the same as false.
    EXPECT_EQ(devices[1].applied(), std::nullopt);
    EXPECT_EQ(devices[1].applyError(), "offline");
    EXPECT_TRUE(ApiProxyDeviceApply::listOf(json(R"({"devices": null})")).isEmpty());
    EXPECT_THROW(ApiProxyDeviceApply::listOf(json(R"({"devices": "d1"})")), DecodingFault);
}

// An index is cut to a whole number, 2.7 to 2, and reads as 0 when it is missing or is text such
// as "4". A failure at 0 may therefore be the first entry or one whose position is unknown. The
// missing message becomes "Not accepted", and the 5 and the [] are skipped.
TEST(ApiProxyImportAnswer, CreatedAndFailedEntries) {
    const ApiProxyImport import(json(R"({"created": [{"id": "sp1"}, 5], "failed": [
        {"message": "Bad port"}, {"index": 3.0}, {"index": 2.7, "message": "Duplicate"}, {"index": "4"}, []]})"));
    ASSERT_EQ(import.created().size(), 1);
    EXPECT_EQ(import.created()[0].id(), "sp1");
    const QList<ApiProxyImport::Failure> expected = {
        {0, u"Bad port"_s}, {3, u"Not accepted"_s}, {2, u"Duplicate"_s}, {0, u"Not accepted"_s},
    };
    EXPECT_EQ(import.failed(), expected);
    EXPECT_THROW(ApiProxyImport(json(R"({"failed": [{"message": 4}]})")).failed(), DecodingFault);
    EXPECT_THROW(ApiProxyImport(json(R"({"created": {}})")).created(), DecodingFault);
}

// completeFor() looks up the version as given, then again without surrounding spaces and the
// "Android" prefix in any case, so "ANDROID 14 " finds "14". It does not work the other way: "12"
// misses the key "Android 12". The value must be the boolean true, which is why "13", stored as
// the text "true", is not complete.
TEST(ApiDeviceProfileComplete, LooksUpTheVersionThenItsBareForm) {
    const ApiDeviceProfile profile(json(R"({"id": "pixel8", "complete": {"14": true, "13": "true", "Android 12": true}})"));
    struct Case { const char* version; bool complete; };
    const Case cases[] = {
        {"14", true},         {"Android 14", true}, {"android14", true}, {"ANDROID 14 ", true},
        {"13", false},        {"Android 13", false}, {"Android 12", true}, {"12", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(profile.completeFor(QString::fromUtf8(c.version)), c.complete);
    }
    EXPECT_TRUE(ApiDeviceProfile(json(R"({"complete": [true]})")).complete().isEmpty());
    EXPECT_EQ(profile.name(), "pixel8");
    EXPECT_EQ(ApiDeviceProfile(json(R"({"id": "p", "name": "Pixel 8"})")).name(), "Pixel 8");
    // An absent name falls back to the id, but a null one throws, so null does not count as absent
    // for this key.
    EXPECT_THROW(ApiDeviceProfile(json(R"({"name": null})")).name(), DecodingFault);
}

// The first key that is present and not null decides. A "profiles" holding an object therefore
// gives an empty list, and "items" is not tried. Entries need a text id: {"id": 3}, {"name": "x"}
// and "b" are left out without a fault.
TEST(ApiDeviceProfileList, FirstPresentListAndObjectsWithATextId) {
    struct Case { const char* answer; QStringList ids; };
    const Case cases[] = {
        {R"({"profiles": [{"id": "a"}, {"id": 3}, {"name": "x"}, "b", {"id": "c"}]})", {u"a"_s, u"c"_s}},
        {R"({"profiles": null, "items": [{"id": "i"}]})", {u"i"_s}},
        {R"({"device_profiles": [{"id": "d"}], "items": [{"id": "i"}]})", {u"d"_s}},
        {R"({"profiles": {"id": "a"}, "items": [{"id": "i"}]})", {}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QStringList ids;
        for (const auto& profile : ApiDeviceProfile::listFrom(json(c.answer))) ids.append(profile.id());
        EXPECT_EQ(ids, c.ids);
    }
    // The list must sit under a key. A bare array gives nothing, even though its entry would
    // qualify.
    EXPECT_TRUE(ApiDeviceProfile::listFrom(QJsonArray{QJsonObject{{"id"_L1, u"a"_s}}}).isEmpty());
}

// Restarting is tested first and hides an error in outcome(), though restartError() still returns
// its text "x". For the error, null, absent and false mean none, but 0 counts as an error without
// text. The flags must be real booleans: "true" as text leaves the outcome unchanged.
TEST(ApiProfileApplyAnswer, OutcomeInOrder) {
    struct Case { const char* answer; ProfileApplyOutcome outcome; const char* error; };
    const Case cases[] = {
        {R"({"restarting": true, "restart_error": "x"})", ProfileApplyOutcome::restarting, "x"},
        {R"({"restart_error": false, "model_pending": true})", ProfileApplyOutcome::modelPending, ""},
        {R"({"restart_error": {"message": "adb down"}})", ProfileApplyOutcome::restartError, "adb down"},
        {R"({"restart_error": {"message": 5}})", ProfileApplyOutcome::restartError, ""},
        {R"({"restart_error": 0})", ProfileApplyOutcome::restartError, ""},
        {R"({"restart_error": null, "model_pending": "true"})", ProfileApplyOutcome::unchanged, ""},
        {R"({"restarting": "true"})", ProfileApplyOutcome::unchanged, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const ApiProfileApply apply(json(c.answer));
        EXPECT_EQ(apply.outcome(), c.outcome);
        EXPECT_EQ(apply.restartError(), QString::fromUtf8(c.error));
    }
}

// The phone is the "device" object if that has a text id, else the answer itself if it has one. In
// the third case the inner id is the number 1, so the outer "d3" is used. When neither qualifies
// the result is nullopt, not a fault.
TEST(ApiProfileApplyAnswer, DeviceFromItsObjectElseTheAnswer) {
    EXPECT_EQ(ApiProfileApply(json(R"({"device": {"id": "d1"}, "id": "x"})")).device()->id(), "d1");
    EXPECT_EQ(ApiProfileApply(json(R"({"id": "d2", "model": "Pixel"})")).device()->model(), "Pixel");
    EXPECT_EQ(ApiProfileApply(json(R"({"device": {"id": 1}, "id": "d3"})")).device()->id(), "d3");
    EXPECT_EQ(ApiProfileApply(json(R"({"device": {"name": "x"}})")).device(), std::nullopt);
    EXPECT_EQ(ApiProfileApply(json(R"({"id": 4})")).device(), std::nullopt);
}
