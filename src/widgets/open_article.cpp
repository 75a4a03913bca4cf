#include "widgets/open_article.h"

#include "platform/launcher.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QWidget>

namespace {

ArticleReader& reader() {
    static ArticleReader installed;
    return installed;
}

}  // namespace

void setArticleReader(ArticleReader installed) { reader() = std::move(installed); }

QCoro::Task<> openArticle(QWidget* context, QString url) {
    QPointer<QWidget> guard(context);
    if (QWidget* page = reader() ? reader()(url) : nullptr) {
        co_await pushScreen(context, page);
        co_return;
    }
    const bool opened = co_await Launcher::openInApp(url);
    // The launcher logs its own failure; a view that went away meanwhile gets nothing.
    if (opened || !guard || !guard->isVisible()) co_return;
    Toast::show(guard, url, ToastOptions::failure());   // the exclamation mark
}
