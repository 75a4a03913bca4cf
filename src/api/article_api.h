#pragma once

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

class RozorOdiveApi;

// A help-centre guide or a news post of the service, with its HTML body, asked without the
// session's token: the reader works signed out too.
namespace ArticleApi {

// The guide itself: "/v1/kb/<slug>".
QCoro::Task<QJsonObject> kbArticle(RozorOdiveApi& api, QString slug);
// The answer's "post" of "/v1/news/<slug>"; {} when the answer holds none.
QCoro::Task<QJsonObject> newsPost(RozorOdiveApi& api, QString slug);

}  // namespace ArticleApi
