#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "widgets/press_scale.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIcon;
class PrimaryButton;
class SettingsRow;
class StyledText;
class VerifyEmailBanner;

// The balance in the store's compact header: the wallet icon and the balance in the accent
// colour on a soft accent chip, which opens the wallet sheet for the plan and term being
// chosen. No size at all until the wallet is offered and its balance known.
class WalletChip : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal minimumTap = 44;
    static constexpr qreal chipHeight = 30;
    static constexpr qreal iconSize = 15;
    static constexpr qreal paddingX = 10;
    static constexpr qreal iconGap = 6;

    WalletChip(const Plan& plan, BillingTerm term, QWidget* parent = nullptr);
    void set(const Plan& plan, BillingTerm term);

    bool wanted() const { return wanted_; }
    QString text() const { return text_; }
    QString faceText() const override { return text_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void refresh();

    Plan plan_;
    BillingTerm term_;
    bool wanted_ = false;
    QString text_;
};

// The compact wallet sheet over the store: the balance and whether it covers the plan and term
// being chosen, "Add money", the wallet receipts and the saved cards. What it leads to opens
// from the view that opened the sheet, once the sheet has closed.
class WalletSheet : public QWidget {
    Q_OBJECT
public:
    WalletSheet(QWidget* opener, const Plan& plan, BillingTerm term, QWidget* parent = nullptr);

    // The coverage line for `balanceCents`: whether it covers the price and the text.
    struct Note {
        bool covered = false;
        QString text;
    };
    static Note note(qint64 balanceCents, const Plan& plan, BillingTerm term);

    QString amountText() const;
    // The coverage line, "" while the balance is unknown.
    QString noteText() const;
    bool noteCovered() const { return covered_; }
    PrimaryButton* addMoneyButton() const { return addMoney_; }
    VerifyEmailBanner* banner() const { return banner_; }
    SettingsRow* receiptsRow() const { return receipts_; }
    SettingsRow* cardsRow() const { return cards_; }

private:
    void refresh();
    // Closes the sheet, then runs `action` with the view that opened it.
    void leaveFor(const std::function<void(QWidget* opener)>& action);

    QPointer<QWidget> opener_;
    Plan plan_;
    BillingTerm term_;
    StyledText* amount_;
    QWidget* note_;
    AppIcon* noteIcon_;
    StyledText* noteText_;
    bool covered_ = false;
    PrimaryButton* addMoney_;
    VerifyEmailBanner* banner_;
    SettingsRow* receipts_;
    SettingsRow* cards_;
};

// Opens the wallet sheet for an order of `plan` and `term` once the wallet is offered (nothing
// happens otherwise), refreshing the balance meanwhile; completes when the sheet has closed.
QCoro::Task<> showWalletSheet(QWidget* context, Plan plan, BillingTerm term);
