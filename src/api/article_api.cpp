#include "api/article_api.h"

#include "api/rest_shape.h"
#include "api/rozorodive_api.h"

// The slug is one encoded path segment, so a slug from a link can reach no other route.
QCoro::Task<QJsonObject> ArticleApi::kbArticle(RozorOdiveApi& api, QString slug) {
    co_return co_await api.requestPublic(QStringLiteral("/v1/kb/") + rest::part(slug));
}

QCoro::Task<QJsonObject> ArticleApi::newsPost(RozorOdiveApi& api, QString slug) {
    const QJsonObject answer = co_await api.requestPublic(QStringLiteral("/v1/news/") + rest::part(slug));
    co_return answer.value(QLatin1StringView("post")).toObject();
}
