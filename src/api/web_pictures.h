#pragma once

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

// Pictures of public pages (news thumbnails, screenshots in help guides): fetched without
// cookies, tokens or the device id, over http and https only, and kept in memory by address so
// that a picture shown again appears at once.
namespace WebPictures {

// The picture's bytes; none for another scheme, a failed fetch, an answer other than 200 or
// more than `maxBytes`.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
// The bytes of an earlier fetch of `url`, or none.
std::optional<QByteArray> cached(const QUrl& url);
// Whether `url` may be fetched at all.
bool fetchable(const QUrl& url);

inline constexpr qsizetype maxBytes = 8 * 1024 * 1024;

}  // namespace WebPictures
