/*
 * Lays out a card for one pending ownership offer and lets the owner withdraw it. The constructor
 * fixes the texts once from the offer it is given; what changes afterwards is the button, which
 * setBusy switches between idle and calling back. A press goes to cancel, which marks the card
 * busy and starts callBack through life_, whose end frees the button again. callBack is static and
 * works on values handed to it, so the withdrawal and its toast do not need the card to be there
 * still.
 */
#include "files/outgoing_transfer_card.h"

#include "api/api_exception.h"
#include "files/sharing_toasts.h"
#include "files/transfer_texts.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_card.h"
#include "widgets/overlay_layer.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QMargins offerCardPadding{16, 14, 16, 14};
constexpr qreal offerIconSize = 18;
constexpr int offerIconGap = 10;
constexpr int offerCountdownGap = 12;
constexpr int offerLineGap = 6;
constexpr int offerButtonGap = 12;
constexpr qreal offerButtonHeight = 38;
constexpr qreal offerButtonRadius = 12;

const QString offerArea = QStringLiteral("sharing");

StyledText* offerLine(const QString& text) {
    return new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
}

}  // namespace

OutgoingTransferCard::OutgoingTransferCard(OwnershipTransfer offer, QWidget* parent)
    : QWidget(parent), offer_(std::move(offer)) {
    const QString title = QStringLiteral("Offered to ") + offer_.toWho();
    const QString countdown = offer_.countdown();
    // Without a countdown the name is the title alone, with no dangling separator.
    setAccessibleName(countdown.isEmpty() ? title : title + QStringLiteral(". ") + countdown);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(offerIconGap);
    top->addWidget(new AppIcon(AppIcons::people, offerIconSize, &AppColors::warning));
    top->addWidget(new StyledText(title, [] { return AppText::labelStrong(); }), 1);
    if (!countdown.isEmpty()) {
        // The layout itself already puts 10 between title and countdown, so a spacer of 12 - 10 =
        // 2 brings that gap to 12.
        top->addSpacing(offerCountdownGap - offerIconGap);
        top->addWidget(new StyledText(countdown, [] { return AppText::monoSm().withColor(&AppColors::textMuted); }));
    }
    column->addLayout(top);
    column->addSpacing(offerLineGap);
    column->addWidget(offerLine(QStringLiteral("Waiting for them to accept. Until they do, nothing has changed.")));
    if (offer_.carry) {
        column->addSpacing(offerLineGap);
        column->addWidget(offerLine(ownerCarryLine(*offer_.carry)));
    }
    column->addSpacing(offerButtonGap);
    callBack_ = new SecondaryButton(QStringLiteral("Call the offer back"), [this] { cancel(); });
    callBack_->setButtonHeight(offerButtonHeight);
    callBack_->setRadius(offerButtonRadius);
    callBack_->setFullWidth(false);
    column->addWidget(callBack_, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AppCard::Options card;
    card.padding = offerCardPadding;
    card.face = ColorRef(&AppColors::surface1);
    card.border = ColorRef(&AppColors::border);
    layout->addWidget(new AppCard(content, card));
}

void OutgoingTransferCard::setBusy(bool busy) {
    busy_ = busy;
    callBack_->setLabel(busy ? QStringLiteral("Calling back…") : QStringLiteral("Call the offer back"));
    callBack_->setEnabled(!busy);
}

void OutgoingTransferCard::cancel() {
    if (busy_) return;
    // Taken now: the page rebuilds without the card once the offer is dropped.
    AppState* state = &AppScope::read(this);
    // Set before the start: if the call ended at once, a later setBusy(true) would undo the end's
    // setBusy(false) and leave the button disabled.
    setBusy(true);
    life_.start(callBack(state, OverlayLayer::rootOf(this), offer_.deviceId), offerArea, [this] { setBusy(false); });
}

// The parameters are copies kept in the coroutine's frame, so they outlive the card across the
// co_await. Both catch clauses end normally, which lets the continuation given in cancel run.
QCoro::Task<> OutgoingTransferCard::callBack(AppState* state, QPointer<OverlayLayer> overlay, QString deviceId) {
    try {
        co_await state->sharing().cancelOwnershipOffer(deviceId);
        Toast::showIn(overlay, QStringLiteral("Offer called back"));
    } catch (const ApiException& error) {
        // Missing and forbidden are told alike, as an offer that is closed by now; other refusals
        // show the service's own message.
        const bool gone = error.isMissing() || error.isForbidden();
        Toast::showIn(overlay, gone ? QStringLiteral("This offer is no longer open") : error.message(), ToastOptions::warning());
    } catch (...) {
        // Logged here, so that a card still shown takes a call-back again.
        detail::logDetachedFailure(offerArea, std::current_exception());
    }
}
