/*
 * Turns a phone's JSON into typed values, looking each one up again on every call. Several values
 * have more than one possible place or shape, and the accessors settle which one counts. The
 * nested records are built from their own objects, while stream() merges a nested object with
 * older-style keys beside it, helped by the local functions that read a side and find a value.
 * Integers meant for int are held to its range.
 */
#include "records/api_device.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A side of a "1080x1920" or "1080 × 1920" resolution text; none when it is not a number.
std::optional<int> sizePart(QStringView part) {
    // Trimming removes the spaces left by "1080 × 1920". An empty side or one such as "1080p" does
    // not parse and gives none, not 0.
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A side too large for int is held at the limit instead of wrapping round; a missing side stays
// none.
std::optional<int> sizeField(const QJsonObject& resolution, QLatin1StringView key) {
    const auto value = wire::optionalInteger(resolution, key);
    return value ? std::optional<int>(saturating::toInt(*value)) : std::nullopt;
}

// The value under the key unless it is absent or null, left inside its object.
std::optional<QJsonObject::const_iterator> present(const QJsonObject& o, QLatin1StringView key) {
    // The iterator points into the object passed in, so that object must outlive it and stay
    // unchanged while the iterator is in use.
    const auto it = o.constFind(key);
    if (it == o.constEnd() || it.value().isNull()) return std::nullopt;
    return it;
}

}  // namespace

QString ApiDevice::id() const { return requiredText("id"_L1); }
QString ApiDevice::name() const { return text("name"_L1); }
QString ApiDevice::model() const { return text("model"_L1); }
bool ApiDevice::carriesModel() const { return has("model"_L1); }
std::optional<QString> ApiDevice::modelProfile() const { return optionalText("model_profile"_L1); }
bool ApiDevice::modelOnDevice() const { return exactlyTrue("model_on_device"_L1); }
QString ApiDevice::androidVersion() const { return text("android_version"_L1); }
QString ApiDevice::deviceCode() const { return text("device_code"_L1); }

QString ApiDevice::region() const {
    // "region_code" is read only when "region" is absent or null.
    if (auto region = optionalText("region"_L1)) return *region;
    return text("region_code"_L1);
}

QString ApiDevice::planId() const {
    // An empty text does not count as a plan: {"plan": "", "plan_id": "p1"} gives "p1". An object
    // does end the search, so "plan_id" is not consulted even when that object has no "id".
    const QJsonValue plan = at("plan"_L1);
    if (plan.isString() && !plan.toString().isEmpty()) return plan.toString();
    if (plan.isObject()) return wire::text(plan.toObject(), "id"_L1);
    return text("plan_id"_L1);
}

QString ApiDevice::state() const { return text("state"_L1, QStringLiteral("offline")); }
int ApiDevice::stateProgress() const { return saturating::toInt(integer("state_progress"_L1)); }
std::optional<QString> ApiDevice::suspensionReason() const { return optionalText("suspension_reason"_L1); }
bool ApiDevice::rootEnabled() const { return flag("root_enabled"_L1); }
bool ApiDevice::upgrading() const { return flag("upgrading"_L1); }
bool ApiDevice::deleting() const { return flag("deleting"_L1); }

std::optional<int> ApiDevice::purchasedDays() const {
    // Keeps "not sent" apart from zero days, which a plain integer read with a default could not
    // do.
    const auto days = wire::integerIfPresent(json(), "purchased_days"_L1);
    return days ? std::optional<int>(saturating::toInt(*days)) : std::nullopt;
}

int ApiDevice::shareCount() const { return saturating::toInt(integer("share_count"_L1)); }
std::optional<QDateTime> ApiDevice::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiDevice::lastUsedAt() const { return time("last_used_at"_L1); }

std::optional<ApiSharedFrom> ApiDevice::sharedFrom() const {
    // The object is moved out of the local optional into the record, so it must not be used after
    // this line.
    if (auto o = objectIfPresent("shared_from"_L1)) return ApiSharedFrom(std::move(*o));
    return std::nullopt;
}

std::optional<ApiTransfer> ApiDevice::pendingTransfer() const {
    if (auto o = objectIfPresent("pending_transfer"_L1)) return ApiTransfer(std::move(*o));
    return std::nullopt;
}

std::optional<ApiThumbnail> ApiDevice::thumbnail() const {
    if (auto o = objectIfPresent("thumbnail"_L1)) return ApiThumbnail(std::move(*o));
    return std::nullopt;
}

std::optional<QJsonObject> ApiDevice::restartSchedule() const { return objectIfPresent("restart_schedule"_L1); }
bool ApiDevice::carriesRestartSchedule() const { return has("restart_schedule"_L1); }

StreamPreference ApiDevice::stream() const {
    // A missing "stream" becomes an empty object, so both lookups in it find nothing and fall back
    // to the keys of the phone itself.
    const QJsonObject streamObject = strictObject("stream"_L1).value_or(QJsonObject());
    StreamPreference preference;

    // The iterator points into streamObject, which therefore has to be a named local that lives
    // until the sides are read.
    auto resolution = present(streamObject, "resolution"_L1);
    // The fallback depends on presence, not on usefulness: a number under the stream's
    // "resolution" still hides the outer one and leaves both sides unset.
    if (!resolution) resolution = present(json(), "resolution"_L1);
    if (resolution && resolution->value().isObject()) {
        const QJsonObject size = resolution->value().toObject();
        // Each side is read on its own, so one can be set while the other stays none.
        preference.width = sizeField(size, "width"_L1);
        preference.height = sizeField(size, "height"_L1);
    } else if (resolution && resolution->value().isString()) {
        // Only a text with exactly one separator has two sides.
        const QString text = resolution->value().toString();
        // For "1080x1920" the separator ends up at 4, giving the first four characters and the
        // text from 5 on. A capital "X" is not a separator, so "1080X1920" leaves both sides
        // unset.
        qsizetype separator = -1;
        int separators = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'x' || text[i] == u'\u00D7') {
                separator = i;
                ++separators;
            }
        }
        if (separators == 1) {
            preference.width = sizePart(QStringView(text).left(separator));
            preference.height = sizePart(QStringView(text).mid(separator + 1));
        }
    }

    auto quality = wire::optionalText(streamObject, "quality"_L1);
    // Quality falls back separately from resolution, so one may come from the stream object and
    // the other from the phone.
    if (!quality) quality = optionalText("stream_quality"_L1);
    preference.quality = StreamQualityChoice::parse(quality);
    return preference;
}

bool ApiDevice::carriesStream() const {
    // Names the top-level keys that stream() reads; a key added there has to be added here too, or
    // a record carrying only that key would seem to have no stream settings.
    return has("stream"_L1) || has("resolution"_L1) || has("stream_quality"_L1);
}
