/*
 * Reads a preview picture's tag, size and capture time by key, narrowing the 64-bit sizes to int
 * with the saturating helper.
 */
#include "records/api_thumbnail.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiThumbnail::etag() const { return text("etag"_L1); }
int ApiThumbnail::width() const { return saturating::toInt(integer("width"_L1)); }
int ApiThumbnail::height() const { return saturating::toInt(integer("height"_L1)); }
std::optional<QDateTime> ApiThumbnail::capturedAt() const { return time("captured_at"_L1); }
