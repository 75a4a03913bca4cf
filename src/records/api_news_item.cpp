/*
 * Reads a news post or incident and picks its picture for a light or dark theme. Both thumbnail
 * accessors share thumb(), which tests the pair before choosing, so either both give an address or
 * neither does.
 */
#include "records/api_news_item.h"

#include "site.h"

using namespace Qt::Literals::StringLiterals;

QString ApiNewsItem::slug() const { return text("slug"_L1); }
QString ApiNewsItem::kind() const { return text("kind"_L1); }
QString ApiNewsItem::title() const { return text("title"_L1); }
std::optional<QString> ApiNewsItem::summary() const { return optionalText("summary"_L1); }
std::optional<QString> ApiNewsItem::state() const { return optionalText("state"_L1); }
std::optional<QString> ApiNewsItem::severity() const { return optionalText("severity"_L1); }
std::optional<QDateTime> ApiNewsItem::publishedAt() const { return time("published_at"_L1); }
std::optional<QDateTime> ApiNewsItem::startedAt() const { return time("started_at"_L1); }
std::optional<QString> ApiNewsItem::thumbnailLight() const { return thumb(false); }
std::optional<QString> ApiNewsItem::thumbnailDark() const { return thumb(true); }

std::optional<QString> ApiNewsItem::thumb(bool dark) const {
    const auto thumbnail = objectIfPresent("thumbnail"_L1);
    if (!thumbnail) return std::nullopt;
    // Both addresses are read whichever theme is asked for, because the one not asked for can
    // still rule the picture out.
    const QJsonValue light = thumbnail->value("light"_L1);
    const QJsonValue darkOne = thumbnail->value("dark"_L1);
    // A picture for one theme only would look out of place in the other: show none.
    if (!light.isString() || light.toString().isEmpty() || !darkOne.isString() || darkOne.toString().isEmpty())
        return std::nullopt;
    const QString address = (dark ? darkOne : light).toString();
    // The path brings its own slash, so "/a.png" is joined to the base with nothing between; other
    // addresses are returned as sent.
    return address.startsWith(u'/') ? Site::webBase() + address : address;
}
