/*
 * Reads a release record afresh from its JSON on each call. Where a value has several possible
 * keys, their order is the precedence: with both "latest" and "max_version" sent, "latest" wins.
 */
#include "records/api_app_release.h"

using namespace Qt::Literals::StringLiterals;

QString ApiAppRelease::latest() const { return text(firstPresent({"latest_version"_L1, "latest"_L1, "max_version"_L1})); }
QString ApiAppRelease::minimum() const { return text(firstPresent({"min_version"_L1, "minimum_version"_L1, "minimum"_L1})); }
std::optional<QString> ApiAppRelease::url() const { return optionalText(firstPresent({"url"_L1, "store_url"_L1})); }
std::optional<qint64> ApiAppRelease::size() const { return optionalInteger("size"_L1); }
std::optional<QString> ApiAppRelease::sha256() const { return optionalText("sha256"_L1); }
std::optional<QString> ApiAppRelease::message() const { return optionalText("message"_L1); }
