/*
 * Draws the row that says an order is paid from the wallet, with the balance on the left and the
 * amount due on the right. The constructor lays out the widgets once with empty texts and then
 * calls set(), which fills them and can be called again as the figures change. The shortfall is
 * the one figure kept: it decides the tag, the spoken label and the amount a press presets in the
 * top-up sheet.
 */
#include "billing/wallet_payment.h"

#include "billing/top_up_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int walletTileSide = 42;
constexpr qreal walletPressFactor = 0.99;
constexpr qreal walletTagAlpha = 0.14;

// Cents become a price in whole units: 1250 is passed on as 12.5.
QString walletPaymentCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// A square tile on the third surface holding the wallet icon.
class WalletPaymentTile : public QWidget {
public:
    explicit WalletPaymentTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(walletTileSide, walletTileSide);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The icon of 20 is centred in the tile of 42, which leaves 11 on each side.
        layout->addWidget(new AppIcon(AppIcons::wallet, 20, &AppColors::textPrimary, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surface3());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// "Insufficient balance" in the error colour on a faint error ground.
class WalletShortTag : public QWidget {
public:
    explicit WalletShortTag(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->addWidget(new StyledText(QStringLiteral("Insufficient balance"),
                                         [] { return AppText::badge().withColor(&AppColors::error); }, false, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // This is a copy of the colour, so lowering its alpha leaves the text's own colour at full
        // strength.
        QColor ground = AppColors::error();
        ground.setAlphaF(walletTagAlpha);
        p.setBrush(ground);
        // A radius of half the height rounds the ends fully, whatever height the text gives the
        // tag.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

}  // namespace

WalletPayment::WalletPayment(std::optional<qint64> balanceCents, qint64 dueCents, qint64 shortfallCents, QWidget* parent)
    : PressScale(walletPressFactor, parent) {
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new WalletPaymentTile(face));
    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(new StyledText(QStringLiteral("Wallet payment"),
                                     [] { return AppText::labelStrong().withWeight(600).withSize(12.5); }, false, face));
    balance_ = new StyledText({}, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, false, face);
    middle->addWidget(balance_);
    // The middle column takes the spare width, which pushes the amount due and the tag to the
    // right edge.
    row->addLayout(middle, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    due_ = new StyledText({}, [] {
        AppTextStyle style = AppText::dataM().withWeight(600).withSize(16);
        style.tabular = true;
        return style;
    }, false, face);
    due_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(due_, 0, Qt::AlignRight);
    tag_ = new WalletShortTag(face);
    right->addWidget(tag_, 0, Qt::AlignRight);
    row->addLayout(right);
    setContent(face);
    // The shortfall is read at the moment of the press, so a later set() needs no new action.
    // Without a shortfall the sheet opens with no preset.
    setTapAction([this] {
        detach(showTopUpSheet(this, insufficient() ? std::optional<qint64>(shortfall_) : std::nullopt),
               QStringLiteral("billing[wallet-payment]"));
    });
    set(balanceCents, dueCents, shortfallCents);
}

// The shortfall comes from the caller and is not worked out from the other two figures. With a
// balance of 300, 1250 due and 950 short, the row shows the prices of 3 and 12.5, the tag appears,
// and a press presets 950.
void WalletPayment::set(std::optional<qint64> balanceCents, qint64 dueCents, qint64 shortfallCents) {
    // This comes first because insufficient() reads it below. A negative value, meaning money left
    // over, is kept as 0.
    shortfall_ = std::max<qint64>(shortfallCents, 0);
    balance_->setText(QStringLiteral("Balance: ") + (balanceCents ? walletPaymentCents(*balanceCents) : QStringLiteral("…")));
    due_->setText(QStringLiteral("−") + walletPaymentCents(dueCents));
    tag_->setVisible(insufficient());
    QString label = QStringLiteral("Wallet payment, ") +
                    (balanceCents ? QStringLiteral("balance ") + walletPaymentCents(*balanceCents) : QStringLiteral("balance loading"));
    if (insufficient()) label += QStringLiteral(", insufficient balance");
    setSemanticLabel(label);
    setAccessibleName(label);
}

QString WalletPayment::balanceText() const { return balance_->text(); }
QString WalletPayment::dueText() const { return due_->text(); }
// Asks whether the tag itself was hidden, not whether it is on screen, so the answer holds before
// the row is first shown.
bool WalletPayment::tagShown() const { return !tag_->isHidden(); }
