/*
 * Shows the account number as a row that copies it when tapped, with a note on topping up below.
 * The first show subscribes to session and account changes, and each of them leads to refresh,
 * which compares the number with the one shown and rebuilds the contents of body_ only when
 * needed. Without a number body_ is hidden, and copy does nothing.
 */
#include "widgets/account_number_group.h"

#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/account_number.h"
#include "widgets/navigator.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int numberNoteGap = 8;
constexpr int numberNoteInset = 4;
constexpr qreal numberNoteSize = 11.5;
constexpr qreal numberNoteLineHeight = 1.45;
constexpr qreal numberCopyGlyph = 16;

}  // namespace

AccountNumberGroup::AccountNumberGroup(int leadingGap, QWidget* parent) : QWidget(parent), body_(new QWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    // The leading gap lies inside body_, so it disappears along with the row when there is no
    // number.
    column->setContentsMargins(0, leadingGap, 0, 0);
    column->setSpacing(0);
    body_->hide();
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refresh(); });
        refresh();
    });
}

QString AccountNumberGroup::topUpAddress() {
    static const QRegularExpression scheme(QStringLiteral("^https://(www\\.)?"));
    return QString(Site::webBase() + QStringLiteral("/recharge")).remove(scheme);
}

QString AccountNumberGroup::note() {
    return QStringLiteral("Share it so anyone can top up your wallet at ") + topUpAddress() + QStringLiteral(".");
}

void AccountNumberGroup::refresh() {
    const std::optional<qint64> number = AppScope::read(this).accounts().accountNumber();
    // An equal number ends the work only if its row exists or there is nothing to show.
    if (number == number_ && (row_ || !number)) return;
    number_ = number;
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    // takeAt passes ownership of the layout item, hence the delete; it does not delete the item's
    // widget. That one goes through deleteLater, so a widget still handling an event is not
    // destroyed under it. The spacing item has no widget.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    row_ = nullptr;
    body_->setVisible(number.has_value());
    if (!number) return;
    SettingsRow::Options options;
    options.label = QStringLiteral("Account number");
    options.icon = &AppIcons::wallet;
    options.value = AccountNumber::format(*number);
    options.valueStyle = AppText::dataS();
    options.trailing = new AppIcon(AppIcons::copy, numberCopyGlyph, &AppColors::textMuted);
    options.onTap = [this] { copy(); };
    row_ = new SettingsRow(options);
    column->addWidget(new SettingsGroup({row_}));
    column->addSpacing(numberNoteGap);
    auto* note = new StyledText(
        AccountNumberGroup::note(),
        [] { return AppText::footnote().withSize(numberNoteSize).withHeight(numberNoteLineHeight); }, true);
    auto* inset = new QWidget;
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(numberNoteInset, 0, numberNoteInset, 0);
    insetLayout->addWidget(note);
    column->addWidget(inset);
}

void AccountNumberGroup::copy() {
    if (!number_) return;
    // The clipboard gets the plain digits, not the formatted text of the row.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::number(*number_));
    // By now the number is copied; this check holds back only the toast.
    if (!Navigator::holds(this)) return;
    ToastOptions options;
    options.icon = &AppIcons::copy;
    Toast::show(this, QStringLiteral("Account number copied"), options);
}
