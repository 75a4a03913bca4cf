#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Opens a link of the app's help and news: a guide or post of the web site opens in the
// in-app reader on the navigator of `context`, and the task completes once that page is closed
// again; any other address (or any address when `context` has no navigator) goes to the browser, and the task completes once it was asked.
// When the browser cannot open it and `context` is still shown, a toast shows the address so
// the user can copy it by hand.
QCoro::Task<> openArticle(QWidget* context, QString url);

// The reader's page for `url`, or null when the address is no article of the web site.
using ArticleReader = std::function<QWidget*(const QString& url)>;
// The support pages provide the reader; the program installs it at start. Without one every
// address goes to the browser.
void setArticleReader(ArticleReader reader);
