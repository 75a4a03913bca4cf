/*
 * Puts the wallet balance in a small chip and, on a tap, opens a sheet that tells whether the
 * balance covers a given plan and term. The chip takes no room until the state has a balance to
 * show, then passes its current plan and term to showWalletSheet(). That function starts a fresh
 * balance load and shows the sheet with whatever is held, and the sheet follows state changes from
 * there. Actions that lead elsewhere go through leaveFor(), which closes the sheet first and
 * continues from the widget that opened it.
 */
#include "billing/wallet_sheet.h"

#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/top_up_sheet.h"
#include "billing/wallet_screen.h"
#include "signin/verify_email_banner.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/help_link.h"
#include "widgets/modal_route.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString walletSheetArea = QStringLiteral("billing[wallet-sheet]");
const QString sheetPending = QStringLiteral("…");
constexpr int sheetGap = 14;
constexpr QMargins sheetBalancePadding{16, 14, 16, 14};
constexpr qreal noteIconSize = 14;
constexpr int sheetNoteGap = 6;

// A missing balance gives the ellipsis, so it can't be mistaken for a balance of zero.
QString sheetBalanceText(const std::optional<qint64>& cents) { return cents ? Fmt::price(double(*cents) / 100) : sheetPending; }

}  // namespace

// ---- WalletChip

WalletChip::WalletChip(const Plan& plan, BillingTerm term, QWidget* parent)
    : PressScale(0.96, parent), plan_(plan), term_(term) {
    setSemanticLabel(QStringLiteral("Wallet"));
    setHoverFill(false);
    setFocusRadius(chipHeight / 2);
    // The chip starts out as refresh() leaves an unwanted one: no tab stop, no semantics and no
    // size.
    setTabStop(false);
    setSemantics(false);
    setFixedSize(0, 0);   // until shown under the state's scope: a chip without size is still shown
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::wallet | StatePart::accounts, [this] { refresh(); });
        refresh();
    });
}

// Needs no repaint, because the face shows only the balance. The tap action reads both values when
// it runs, so the next sheet gets the new ones.
void WalletChip::set(const Plan& plan, BillingTerm term) {
    plan_ = plan;
    term_ = term;
}

void WalletChip::refresh() {
    const WalletArea& wallet = AppScope::read(this).wallet();
    // Both conditions are needed: the next line reads the balance out of its optional on the
    // strength of this one.
    const bool wanted = wallet.walletAvailable() && wallet.walletCents().has_value();
    const QString text = wanted ? Fmt::price(double(*wallet.walletCents()) / 100) : QString();
    // Most of what the subscription reports leaves the chip as it is, and this return spares a new
    // layout for it.
    if (wanted == wanted_ && text == text_) return;
    text_ = text;
    // Size limits, focus and tap action change only when the chip appears or goes; a new amount
    // alone skips this block.
    if (wanted != wanted_) {
        wanted_ = wanted;
        setMinimumTapSize(wanted ? std::optional<QSizeF>(QSizeF(minimumTap, minimumTap)) : std::nullopt);
        setTabStop(wanted);
        setSemantics(wanted);
        if (wanted) {
            // Undoes setFixedSize(0, 0), which set the minimum and the maximum alike. With the
            // maximum left at 0 the chip could not grow back.
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            setTapAction([this] { detach(showWalletSheet(this, plan_, term_), walletSheetArea); });
        } else {
            setTapAction({});
            setFixedSize(0, 0);
        }
    }
    // Stays outside the block above because a longer or shorter amount changes the width the chip
    // needs.
    updateGeometry();
    update();
}

void WalletChip::paintFace(QPainter& painter, const QRectF& face) {
    if (!wanted_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The face may be taller than the chip, so the chip is drawn at its own height, centred in it.
    const QRectF chip(face.left(), face.center().y() - chipHeight / 2, face.width(), chipHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::accentTint());
    painter.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
    const QRectF icon(chip.left() + paddingX, chip.center().y() - iconSize / 2, iconSize, iconSize);
    IconPainter::paint(painter, AppIcons::wallet, icon, AppColors::accent());
    const qreal left = icon.right() + iconGap;
    // The text gets what remains between the icon's gap and the right padding. These are the same
    // terms that faceSizeHint() adds up, so a change to one needs the same change in the other.
    AppText::labelStrong().withColor(&AppColors::accent).drawLine(painter, QRectF(left, chip.top(), chip.right() - paddingX - left, chipHeight), text_);
}

QSize WalletChip::faceSizeHint() const {
    if (!wanted_) return {0, 0};
    // The width is rounded up so that a fraction of a pixel is not cut from the text: 61.2 becomes
    // 62.
    const qreal width = paddingX + iconSize + iconGap + AppText::labelStrong().advance(text_) + paddingX;
    return {int(std::ceil(width)), int(chipHeight)};
}

// ---- WalletSheet

WalletSheet::WalletSheet(QWidget* opener, const Plan& plan, BillingTerm term, QWidget* parent)
    : QWidget(parent), opener_(opener), plan_(plan), term_(term) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sheetGap);
    column->addWidget(new StyledText(QStringLiteral("Wallet"), [] { return AppText::titleXs(); }, false, body));

    auto* card = new QWidget;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(2);
    cardColumn->addWidget(new StyledText(QStringLiteral("Balance"), [] { return AppText::caption().withColor(&AppColors::textMuted); }));
    amount_ = new StyledText(sheetPending, [] { return AppText::dataL(); });
    cardColumn->addWidget(amount_);
    note_ = new QWidget;
    auto* noteRow = new QHBoxLayout(note_);
    noteRow->setContentsMargins(0, 4, 0, 0);
    noteRow->setSpacing(sheetNoteGap);
    noteIcon_ = new AppIcon(AppIcons::check, noteIconSize, &AppColors::online);
    noteRow->addWidget(noteIcon_, 0, Qt::AlignVCenter);
    // The colour is looked up through covered_ when the style is asked for, so refresh() sets that
    // field before it touches the text.
    noteText_ = new StyledText({}, [this] { return AppText::bodySm().withColor(covered_ ? &AppColors::online : &AppColors::warning); });
    noteText_->setMinimumWidth(0);
    noteRow->addWidget(noteText_, 1);
    cardColumn->addWidget(note_);
    column->addWidget(new AppCard(card, {.padding = sheetBalancePadding, .face = ColorRef(&AppColors::surface1),
                                         .border = ColorRef(&AppColors::border)}));

    // The sheet closes before the next one opens; the callback gets the opener and uses nothing of
    // the sheet.
    addMoney_ = new PrimaryButton(QStringLiteral("Add money"), [this] {
        leaveFor([](QWidget* at) { detach(showTopUpSheet(at), walletSheetArea); });
    });
    addMoney_->setFullWidth(true);
    addMoney_->setLeadingIcon(&AppIcons::plus);
    column->addWidget(addMoney_);
    banner_ = new VerifyEmailBanner(QStringLiteral("add money"));
    column->addWidget(banner_);

    SettingsRow::Options receipts;
    receipts.label = QStringLiteral("Wallet receipts");
    receipts.icon = &AppIcons::document;
    receipts.chevron = true;
    receipts.onTap = [this] {
        leaveFor([](QWidget* at) {
            // Only top-up receipts are listed here, with none picked out.
            detach(pushScreen(at, new InvoicesScreen({.kind = InvoiceKind::topup, .allKinds = false, .openInvoiceId = std::nullopt,
                                                      .deviceId = std::nullopt, .subtitle = std::nullopt})),
                   walletSheetArea);
        });
    };
    receipts_ = new SettingsRow(receipts);
    SettingsRow::Options cards;
    cards.label = PaymentMethodsScreen::title;
    cards.icon = &AppIcons::card;
    cards.chevron = true;
    cards.onTap = [this] {
        leaveFor([](QWidget* at) { detach(pushScreen(at, new PaymentMethodsScreen), walletSheetArea); });
    };
    cards_ = new SettingsRow(cards);
    column->addWidget(new SettingsGroup({receipts_, cards_}));
    column->addWidget(new HelpLink(WalletScreen::helpLabel, Site::kbArticle(WalletScreen::helpArticle)));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(body, AppSheet::defaultPadding(), this));
    // The balance, and the e-mail check that opens adding money.
    connect(&AppScope::read(opener), &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::wallet | StatePart::accounts)) refresh();
    });
    // Comes last because it writes to the amount, the note and the button made above.
    refresh();
}

// Compares in whole cents. A price of 19.99 times 100 falls just below 1999 as a double, and
// rounding restores it. A balance of 1999 then leaves 0 missing and is covered, while 1500 leaves
// 499, shown as the price of 4.99. A negative balance adds to what is missing.
WalletSheet::Note WalletSheet::note(qint64 balanceCents, const Plan& plan, BillingTerm term) {
    const qint64 price = qRound64(term.priceIn(plan) * 100);
    const qint64 short_ = price - balanceCents;
    const QString what = plan.name + QStringLiteral(" · ") + term.label();
    if (short_ < 1) return {true, QStringLiteral("Covers ") + what};
    return {false, Fmt::price(double(short_) / 100) + QStringLiteral(" short for ") + what};
}

QString WalletSheet::amountText() const { return amount_->text(); }
QString WalletSheet::noteText() const { return note_->isVisibleTo(this) ? noteText_->text() : QString(); }

void WalletSheet::refresh() {
    // The state is read through the opener while it lives, and through the sheet itself once the
    // opener is gone.
    const AppState& state = AppScope::read(opener_ ? opener_.data() : static_cast<QWidget*>(this));
    const std::optional<qint64> balance = state.wallet().walletCents();
    amount_->setText(sheetBalanceText(balance));
    // Without a balance there is nothing to compare with the price, so the whole note is hidden
    // and noteText() returns an empty string.
    note_->setVisible(balance.has_value());
    if (balance) {
        const Note line = note(*balance, plan_, term_);
        covered_ = line.covered;
        noteIcon_->setSpec(line.covered ? AppIcons::check : AppIcons::exclaim);
        noteIcon_->setColor(line.covered ? &AppColors::online : &AppColors::warning);
        noteText_->setText(line.text);
        // The change of covered_ alone tells the text widget nothing, so the repaint in the new
        // colour is asked for here.
        noteText_->update();
    }
    // Adding money waits for a verified e-mail address, which is why the sheet also follows the
    // accounts part of the state.
    addMoney_->setEnabled(state.accounts().emailVerified());
}

void WalletSheet::leaveFor(const std::function<void(QWidget* opener)>& action) {
    // Closing the route may destroy the sheet, so the opener is copied to a local first and no
    // member is used afterwards. The copy is a QPointer and turns null if the opener goes too, in
    // which case the action is dropped.
    const QPointer<QWidget> opener = opener_;
    if (ModalRoute* route = ModalRoute::of(this)) route->close();
    if (opener) action(opener);
}

// The plan and the term are taken by value because a coroutine keeps its parameters across the
// await. References could outlive the caller's objects while the sheet is open.
QCoro::Task<> showWalletSheet(QWidget* context, Plan plan, BillingTerm term) {
    if (!context) co_return;
    AppState& state = AppScope::read(context);
    if (!state.wallet().walletAvailable()) co_return;
    // Not awaited, so the sheet opens at once with the held balance or the ellipsis, and the
    // loaded one reaches it as a state change.
    detach(quietly(state.wallet().loadWallet()), walletSheetArea);
    // The maker's references point into this coroutine's frame, which stays alive for as long as
    // the await lasts.
    co_await showAppSheet(context, [&](QWidget* scope) { return new WalletSheet(context, plan, term, scope); });
}
