#pragma once

#include "billing/payment_source.h"
#include "widgets/press_scale.h"

#include <QPointer>

class Halo;
class Tween;

// The drawn looks of payment cards, each a two-colour gradient from top left to bottom right.
enum class CardDesign { visa, mastercard, amex, discover, generic, play };

// One face of a row of payment sources: a saved card drawn as a small bank card (brand colours,
// chip, "••••  4242", a "Default" tag, the brand's mark), Google Play, or the "Add a card" tile.
// Around it a 2 px border, accent when selected, and 2 px of space; its box is the card's width
// plus 8 by 160/254 of that. Dimmed faces stay tappable.
class PaymentCardFace : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal ratio = 160.0 / 254.0;
    static constexpr qreal frame = 8;           // border and space on both sides
    static constexpr qreal radius = 16;
    static constexpr qreal dimmedOpacity = 0.4;
    static constexpr qreal restingOpacity = 0.65;   // a card that is not the selected one
    static constexpr std::chrono::milliseconds lookDuration{120};

    PaymentCardFace(PaymentSource source, bool selected, bool dimmed, Action tap, qreal width, QWidget* parent = nullptr);

    void set(PaymentSource source, bool selected, bool dimmed, qreal width);
    const PaymentSource& source() const { return source_; }
    bool selected() const { return selected_; }
    bool dimmed() const { return dimmed_; }
    qreal cardWidth() const { return width_; }
    // The opacity the face settles at: 0.4 dimmed; else 1 selected or the add tile; else 0.65.
    qreal targetOpacity() const;
    CardDesign design() const;
    // The number as printed on a saved card ("••••  4242"); "" for other sources.
    QString printedNumber() const;

    static CardDesign designOf(const QString& brand);
    static QSize boxFor(qreal width) { return {int(width + frame), int(std::round((width + frame) * ratio))}; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLabel();
    void paintCard(QPainter& painter, const QRectF& card) const;
    void paintAddTile(QPainter& painter, const QRectF& card) const;

    PaymentSource source_;
    bool selected_;
    bool dimmed_;
    qreal width_;
    Tween* border_;    // 0 none … 1 the accent border
    Tween* opacity_;
    QPointer<Halo> shadow_;
};
