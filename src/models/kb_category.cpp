/*
 * Turns one JSON object into a category with its articles, dropping unusable articles one by one
 * instead of rejecting the whole category.
 */
#include "models/kb_category.h"

#include "records/wire_rules.h"

using namespace Qt::Literals::StringLiterals;

std::optional<KbCategory> KbCategory::fromJson(const QJsonObject& json) {
    KbCategory category{wire::text(json, "slug"_L1), wire::text(json, "title"_L1), wire::text(json, "icon"_L1), {}};
    if (category.slug.isEmpty() || category.title.isEmpty()) return std::nullopt;
    for (const QJsonValue& element : wire::strictArray(json, "articles"_L1)) {
        if (!element.isObject()) continue;
        const QJsonObject article = element.toObject();
        // Read directly rather than through wire::text, so that a slug of another kind skips the
        // article instead of throwing.
        const QJsonValue slug = article.value("slug"_L1);
        if (!slug.isString() || slug.toString().isEmpty()) continue;
        category.articles.append({slug.toString(), wire::text(article, "title"_L1), wire::text(article, "summary"_L1)});
    }
    return category;
}
