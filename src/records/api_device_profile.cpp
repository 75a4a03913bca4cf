/*
 * Filters a listing down to usable profiles and tells whether a profile is complete for an Android
 * version. completeFor() rebuilds the version table through complete() on each call.
 */
#include "records/api_device_profile.h"

using namespace Qt::Literals::StringLiterals;

QList<ApiDeviceProfile> ApiDeviceProfile::listFrom(const QJsonValue& answer) {
    if (!answer.isObject()) return {};
    const QJsonObject o = answer.toObject();
    // The key is chosen by presence alone: a "profiles" that is not a list gives no profiles, even
    // if "items" holds some.
    const QJsonValue list = o.value(wire::firstPresent(o, {"profiles"_L1, "device_profiles"_L1, "items"_L1}));
    QList<ApiDeviceProfile> profiles;
    for (const QJsonValue& element : list.toArray())   // a value that is not a list reads as empty
        if (element.isObject() && element.toObject().value("id"_L1).isString())
            profiles.append(ApiDeviceProfile(element.toObject()));
    return profiles;
}

QString ApiDeviceProfile::id() const { return requiredText("id"_L1); }

QString ApiDeviceProfile::name() const {
    if (auto name = optionalText("name"_L1)) return *name;
    return id();
}

QHash<QString, bool> ApiDeviceProfile::complete() const {
    QHash<QString, bool> versions;
    const auto object = objectIfPresent("complete"_L1);
    if (!object) return versions;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it)
        versions.insert(it.key(), wire::exactlyTrue(it.value()));
    return versions;
}

bool ApiDeviceProfile::completeFor(const QString& androidVersion) const {
    const QHash<QString, bool> versions = complete();
    // An exact entry decides even when it is false: with "Android 14" false and "14" true, asking
    // for "Android 14" gives false.
    if (const auto it = versions.constFind(androidVersion); it != versions.constEnd()) return *it;
    return versions.value(bare(androidVersion), false);
}

QString ApiDeviceProfile::bare(const QString& version) {
    if (!version.startsWith("android"_L1, Qt::CaseInsensitive)) return version;
    // Seven is the length of "android"; "Android 14" leaves " 14", which trims to "14".
    return version.mid(7).trimmed();
}
