/*
 * Writes the text to the clipboard whenever there is one, then shows the toast only if the context
 * widget still exists and Navigator holds it.
 */
#include "widgets/copy_and_confirm.h"

#include "theme/app_icons.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

QCoro::Task<> copyAndConfirm(QWidget* context, QString text, QString confirmation) {
    const QPointer<QWidget> view(context);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text, QClipboard::Clipboard);
    if (!view || !Navigator::holds(view)) co_return;
    ToastOptions options;
    options.icon = &AppIcons::clipboard;
    Toast::show(view, confirmation, options);
}
