#include "widgets/open_article.h"

#include "platform/launcher.h"
#include "site.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

ArticleReader& reader() {
    static ArticleReader installed;
    return installed;
}

}  // namespace

void setArticleReader(ArticleReader installed) { reader() = std::move(installed); }

QCoro::Task<> openArticle(QWidget* context, QString url) {
    const QPointer<QWidget> view(context);
    // Without a navigator above the context the page has nowhere to go: the browser shows it.
    if (Navigator::of(context)) {
        if (QWidget* page = reader() ? reader()(url) : nullptr) {
            co_await pushScreen(context, page);
            co_return;
        }
    }
    // A root-relative address is a page of the web site, which the browser needs in full.
    // A relative one is read against the site's root, as the site's own pages are.
    QString address = url;
    if (url.startsWith(u'/') && !url.startsWith(QStringLiteral("//"))) address = Site::webBase() + url;
    else if (!url.isEmpty() && !url.startsWith(u'/') && QUrl(url).scheme().isEmpty()) address = Site::webBase() + u'/' + url;
    const bool opened = co_await Launcher::openInApp(address);
    // The launcher logs its own failure; a view that went away meanwhile gets nothing.
    if (opened || !view || !view->isVisible()) co_return;
    Toast::show(view, address, ToastOptions::failure());   // the exclamation mark
}
