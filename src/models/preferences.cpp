/*
 * Converts the preferences document to and from JSON and gives typed access to a few keys of its
 * free extras map. The viewer and appearance sections are read strictly into fields, while extras
 * is kept as raw JSON and interpreted only when an accessor asks. The extras getters therefore
 * tolerate values of the wrong kind instead of throwing. The setters change extras in place, and
 * toJson writes it out whole.
 */
#include "models/preferences.h"

#include "records/wire_rules.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// Keys inside extras. They are part of the stored document, so renaming one loses the value users
// already have under the old name.
const QLatin1String lowestLatencyKey("viewer_lowest_latency");
const QLatin1String lowLatencyAudioKey("viewer_low_latency_audio");
const QLatin1String mutedKey("viewer_muted_devices");
const QLatin1String controlOffsetKey("viewer_control_offset");
const QLatin1String groupsKey("desktop_groups");
const QLatin1String sidebarKey("desktop_sidebar_collapsed");

constexpr double offsetLimit = 0.85;
constexpr double offsetDefault = -0.1;

// Names the exact spot, for example: preferences "viewer"."fit" is not a text.
[[noreturn]] void fault(QLatin1StringView section, QLatin1StringView key, const char* expected) {
    throw DecodingFault(QStringLiteral("preferences \"%1\".\"%2\" is not %3").arg(section, key, QLatin1String(expected)));
}

// A choice's wire name; an absent key keeps the default. A present null is a value of the
// wrong kind like any other: this document, unlike the wire records, has no null rule.
template <class Choice>
void readChoice(const QJsonObject& o, QLatin1StringView section, QLatin1StringView key, Choice& into) {
    const QJsonValue value = o.value(key);
    // Text that names no choice is not a fault: parse answers its fixed fallback, which replaces
    // the current value.
    if (value.isString()) into = Choice::parse(value.toString());
    else if (!value.isUndefined()) fault(section, key, "a text");
}

// Follows the same rule as readChoice: an absent key keeps the default, while a present null
// throws.
void readFlag(const QJsonObject& o, QLatin1StringView section, QLatin1StringView key, bool& into) {
    const QJsonValue value = o.value(key);
    if (value.isBool()) into = value.toBool();
    else if (!value.isUndefined()) fault(section, key, "a flag");
}

// Absent, null and values of another kind all read as off, since extras may hold anything.
bool extrasFlag(const QJsonObject& extras, QLatin1StringView key) {
    const QJsonValue value = extras.value(key);
    return value.isBool() && value.toBool();
}

// Off is stored as the absence of the key, which extrasFlag reads as false, so unset switches take
// no room in the document.
void setExtrasFlag(QJsonObject& extras, QLatin1StringView key, bool on) {
    if (on) extras.insert(key, true);
    else extras.remove(key);
}

}  // namespace

Preferences Preferences::fromJson(const QJsonObject& json) {
    // Holds the defaults that stay wherever the document is silent. Unknown keys inside "viewer"
    // and "appearance" are not kept, so toJson does not return them.
    Preferences p;
    const QJsonValue viewerValue = json.value(QLatin1String("viewer"));
    if (viewerValue.isObject()) {
        const QJsonObject viewer = viewerValue.toObject();
        const QLatin1String section("viewer");
        readChoice(viewer, section, QLatin1String("control_style"), p.controlStyle);
        readChoice(viewer, section, QLatin1String("control_side"), p.controlSide);
        readChoice(viewer, section, QLatin1String("back_action"), p.backAction);
        readChoice(viewer, section, QLatin1String("fit"), p.fit);
        readFlag(viewer, section, QLatin1String("keep_awake"), p.keepAwake);
        readFlag(viewer, section, QLatin1String("haptics"), p.haptics);
        readFlag(viewer, section, QLatin1String("show_stats"), p.showStats);
    }
    const QJsonValue appearance = json.value(QLatin1String("appearance"));
    if (appearance.isObject())
        readChoice(appearance.toObject(), QLatin1String("appearance"), QLatin1String("theme"), p.theme);
    const QJsonValue extras = json.value(QLatin1String("extras"));
    // Copied whole, so keys that no accessor here uses survive a read and a write.
    if (extras.isObject()) p.extras = extras.toObject();
    return p;
}

QJsonObject Preferences::toJson() const {
    return QJsonObject{
        {QLatin1String("viewer"), QJsonObject{{QLatin1String("control_style"), controlStyle.wireName()},
                                              {QLatin1String("control_side"), controlSide.wireName()},
                                              {QLatin1String("back_action"), backAction.wireName()},
                                              {QLatin1String("fit"), fit.wireName()},
                                              {QLatin1String("keep_awake"), keepAwake},
                                              {QLatin1String("haptics"), haptics},
                                              {QLatin1String("show_stats"), showStats}}},
        {QLatin1String("appearance"), QJsonObject{{QLatin1String("theme"), theme.wireName()}}},
        {QLatin1String("extras"), extras},
    };
}

bool Preferences::lowestLatency() const { return extrasFlag(extras, lowestLatencyKey); }
void Preferences::setLowestLatency(bool on) { setExtrasFlag(extras, lowestLatencyKey, on); }
bool Preferences::lowLatencyAudio() const { return extrasFlag(extras, lowLatencyAudioKey); }
void Preferences::setLowLatencyAudio(bool on) { setExtrasFlag(extras, lowLatencyAudioKey, on); }
bool Preferences::sidebarCollapsed() const { return extrasFlag(extras, sidebarKey); }
void Preferences::setSidebarCollapsed(bool on) { setExtrasFlag(extras, sidebarKey, on); }

QSet<QString> Preferences::mutedDevices() const {
    QSet<QString> out;
    // toArray gives an empty array when the key is missing or holds something else, so the result
    // is then an empty set.
    for (const QJsonValue& id : extras.value(mutedKey).toArray())
        if (id.isString()) out.insert(id.toString());
    return out;
}

// Rebuilds the whole set at each call; to check many devices, fetch mutedDevices() once.
bool Preferences::mutedFor(const QString& deviceId) const { return mutedDevices().contains(deviceId); }

void Preferences::setMuted(const QString& deviceId, bool muted) {
    // The list is rebuilt from the parsed set, so duplicates and entries that are not text
    // disappear with the write.
    QSet<QString> ids = mutedDevices();
    if (muted) ids.insert(deviceId);
    else ids.remove(deviceId);
    if (ids.isEmpty()) {
        extras.remove(mutedKey);
        return;
    }
    QStringList sorted(ids.begin(), ids.end());
    // QSet has no fixed iteration order; sorting makes equal sets produce equal JSON.
    std::sort(sorted.begin(), sorted.end());
    extras.insert(mutedKey, QJsonArray::fromStringList(sorted));
}

double Preferences::controlOffset() const {
    const QJsonValue value = extras.value(controlOffsetKey);
    // NaN has to be caught before the clamp, whose comparisons would all be false and let it
    // through.
    if (!value.isDouble() || std::isnan(value.toDouble())) return offsetDefault;
    return std::clamp(value.toDouble(), -offsetLimit, offsetLimit);
}

void Preferences::setControlOffset(double offset) {
    // JSON cannot carry NaN or infinity: such an offset reads back as the default.
    if (!std::isfinite(offset)) {
        extras.remove(controlOffsetKey);
        return;
    }
    // Scaling a huge offset overflows to infinity; one that large has no fraction to round.
    const double scaled = offset * 1000;
    // 0.12345 becomes 123.45, then 123, and is stored as 0.123. The range is not applied here but
    // on reading: 2 is stored as 2 and read back as 0.85.
    extras.insert(controlOffsetKey, std::isfinite(scaled) ? std::round(scaled) / 1000 : offset);
}

QList<DeviceGroup> Preferences::deviceGroups() const {
    QList<DeviceGroup> out;
    for (const QJsonValue& entry : extras.value(groupsKey).toArray())
        if (auto group = DeviceGroup::fromJson(entry)) out.append(std::move(*group));
    return out;
}

// Replaces the stored list as a whole, so entries that deviceGroups() left out are gone after
// writing its result back. An empty list removes the key, which reads back as an empty list.
void Preferences::setDeviceGroups(const QList<DeviceGroup>& groups) {
    if (groups.isEmpty()) {
        extras.remove(groupsKey);
        return;
    }
    QJsonArray entries;
    for (const auto& group : groups) entries.append(group.toJson());
    extras.insert(groupsKey, entries);
}
