#include "widgets/open_article.h"

#include "platform/launcher.h"
#include "site.h"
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
    // A root-relative address is a page of the web site, which the browser needs in full.
    const QString address = url.startsWith(u'/') && !url.startsWith(QStringLiteral("//")) ? Site::webBase() + url : url;
    const bool opened = co_await Launcher::openInApp(address);
    // The launcher logs its own failure; a view that went away meanwhile gets nothing.
    if (opened || !guard || !guard->isVisible()) co_return;
    Toast::show(guard, address, ToastOptions::failure());   // the exclamation mark
}
