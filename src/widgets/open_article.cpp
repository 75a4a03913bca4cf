#include "widgets/open_article.h"

#include "platform/launcher.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<> openArticle(QWidget* context, QString url) {
    QPointer<QWidget> guard(context);
    const bool opened = co_await Launcher::openInApp(url);
    // The launcher logs its own failure; a view that went away meanwhile gets nothing.
    if (opened || !guard || !guard->isVisible()) co_return;
    Toast::show(guard, url, ToastOptions::failure());   // the exclamation mark
}
