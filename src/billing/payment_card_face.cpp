/*
 * Draws a payment source as a bank card, or as a plain tile for adding one. The constructor and
 * set() store the source and its state, then steer two tweens, one for the selection border and
 * one for the opacity; their changes repaint both the face and its shadow. paintFace() applies the
 * opacity, draws the border and hands over to paintAddTile() or paintCard(). The shadow is a
 * separate halo made on first show, and it has to use the same inset and opacity as the face to
 * stay aligned with it. The helpers above the class paint the chip and the brand marks, and
 * markWidth() must agree with paintMark().
 */
#include "billing/payment_card_face.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "theme/shadows.h"
#include "widgets/halo.h"
#include "widgets/tween.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal borderWidth = 2;
// The card is painted this far inside the face on each side, leaving the outer ring free for the
// selection border.
constexpr qreal inset = PaymentCardFace::frame / 2;   // the border and the space inside it
constexpr qreal facePress = 0.98;
constexpr qreal padding = 12;
constexpr qreal markGap = 6;
constexpr qreal minNumberSize = 11;
constexpr QSizeF chipSize{34, 26};

struct Gradient {
    QRgb first;
    QRgb second;
};

Gradient gradientOf(CardDesign design) {
    // There is no default case, so a compiler can warn when a new design lacks colours. The return
    // after the switch covers values outside the enumerators with the generic pair.
    switch (design) {
    case CardDesign::visa: return {0xFF1A1F71, 0xFF2E4BB8};
    case CardDesign::mastercard: return {0xFF222226, 0xFF45454C};
    case CardDesign::amex: return {0xFF1F6FB2, 0xFF3E9AD8};
    case CardDesign::discover: return {0xFF2A2A2E, 0xFF4A3A2A};
    case CardDesign::generic: return {0xFF3B3A22, 0xFF1B2113};
    case CardDesign::play: return {0xFF0F1A14, 0xFF1F3327};
    }
    return {0xFF3B3A22, 0xFF1B2113};
}

// The soft shadow under a card: black at 40 %, 6 px down, blurred 14.
QList<BoxShadow> cardShadow(qreal opacity) { return {{QColor(0, 0, 0, int(std::lround(102 * opacity))), {0, 6}, 14, 0}}; }

// The contact pattern over the gold chip, in fractions of its box.
void paintChipLines(QPainter& p, const QRectF& box) {
    const qreal w = box.width(), h = box.height(), x = box.x(), y = box.y();
    p.save();
    p.setPen(QPen(QColor::fromRgba(0x55000000), 1));
    p.setBrush(Qt::NoBrush);
    // On the 34 by 26 chip the two verticals fall at x 11.9 and 22.1, and the middle pad spans y
    // 7.28 to 18.72. The horizontals stop at the verticals, which leaves the pad empty.
    p.drawLine(QPointF(x + 0.35 * w, y), QPointF(x + 0.35 * w, y + h));
    p.drawLine(QPointF(x + 0.65 * w, y), QPointF(x + 0.65 * w, y + h));
    p.drawLine(QPointF(x, y + 0.5 * h), QPointF(x + 0.35 * w, y + 0.5 * h));
    p.drawLine(QPointF(x + 0.65 * w, y + 0.5 * h), QPointF(x + w, y + 0.5 * h));
    p.drawRoundedRect(QRectF(QPointF(x + 0.35 * w, y + 0.28 * h), QPointF(x + 0.65 * w, y + 0.72 * h)), 2, 2);
    p.restore();
}

void paintMastercardCircles(QPainter& p, const QRectF& box) {
    // The radius comes from the height, and each circle touches one end of the box. At 46 by 28
    // the radius is 14 and the centres lie 18 apart, so the circles overlap by 10. A box at least
    // twice as wide as high would leave no overlap.
    const qreal r = box.height() / 2;
    QPainterPath left, right;
    left.addEllipse(QPointF(box.x() + r, box.y() + r), r, r);
    right.addEllipse(QPointF(box.right() - r, box.y() + r), r, r);
    p.save();
    p.setPen(Qt::NoPen);
    p.fillPath(left, QColor::fromRgba(0xFFEB001B));
    p.fillPath(right, QColor::fromRgba(0xFFF79E1B));
    // The shared lens is filled last, because it has to cover the part of the right circle that
    // was painted over the left one.
    p.fillPath(left.intersected(right), QColor::fromRgba(0xFFFF5F00));
    p.restore();
}

void paintPlayTriangle(QPainter& p, const QRectF& box) {
    const qreal w = box.width(), h = box.height();
    // Maps fractions of the box to painter coordinates, so the shape scales with whatever box it
    // gets.
    const auto at = [&](qreal fx, qreal fy) { return QPointF(box.x() + fx * w, box.y() + fy * h); };
    const auto fill = [&](QPointF a, QPointF b, QPointF c, QRgb colour) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.fillPath(path, QColor::fromRgba(colour));
    };
    p.save();
    fill(at(0, 0), at(0.55, 0.5), at(0, 1), 0xFF00D7FE);
    fill(at(0, 0), at(0.75, 0.3), at(0.55, 0.5), 0xFF00F076);
    fill(at(0, 1), at(0.55, 0.5), at(0.75, 0.7), 0xFFFF3A44);
    // This triangle and the next share the edge at x 0.75 and one colour, and together form the
    // right-hand tip.
    fill(at(0.75, 0.3), at(1, 0.5), at(0.75, 0.7), 0xFFFFD500);
    fill(at(0.55, 0.5), at(0.75, 0.3), at(0.75, 0.7), 0xFFFFD500);
    p.restore();
}

void paintChip(QPainter& p, const QRectF& box) {
    QLinearGradient gold(box.topLeft(), box.bottomRight());
    gold.setColorAt(0, QColor::fromRgba(0xFFE8CF8A));
    gold.setColorAt(1, QColor::fromRgba(0xFFB9953F));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(box, 5, 5);
    // The lines go over the gold fill, so they must follow it. The no-pen state and the gold brush
    // set here stay on the painter after the return; later drawing sets its own.
    paintChipLines(p, box);
}

QFont markFont(int weight, qreal size, qreal spacing, bool italic) {
    QFont font = AppText::interfaceStyle(weight, size, size).font();
    font.setItalic(italic);
    // The spacing is in pixels, not a percentage, and it counts in the measured text width, so
    // measuring and drawing must use the same font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// How wide the brand's mark is drawn.
qreal markWidth(CardDesign design) {
    // The fonts and extra widths have to match those in paintMark(), or the number would run into
    // the mark or stop short of it. The 10 is 5 px of padding on either side of the boxed text,
    // and the 13 is an 11 px dot with 1 px on each side. A result of 0 means that no mark is
    // drawn.
    switch (design) {
    case CardDesign::visa: return QFontMetricsF(markFont(800, 22, 1, true)).horizontalAdvance(QStringLiteral("VISA")) + 2;
    case CardDesign::mastercard: return 46;
    case CardDesign::amex: return QFontMetricsF(markFont(800, 11, 1.2, false)).horizontalAdvance(QStringLiteral("AMEX")) + 10;
    case CardDesign::discover: {
        const QFontMetricsF metrics(markFont(800, 11, 0, false));
        return metrics.horizontalAdvance(QStringLiteral("DISC")) + 13 + metrics.horizontalAdvance(QStringLiteral("VER"));
    }
    case CardDesign::generic:
    case CardDesign::play: break;
    }
    return 0;
}

// The brand's mark, its bottom right corner at `corner`.
void paintMark(QPainter& p, CardDesign design, const QPointF& corner) {
    p.save();
    p.setPen(Qt::white);
    switch (design) {
    case CardDesign::visa: {
        const QFont font = markFont(800, 22, 1, true);
        p.setFont(font);
        const QFontMetricsF metrics(font);
        const QString text = QStringLiteral("VISA");
        // drawText() takes the baseline, so the descent is subtracted to rest the bottom of the
        // line on the corner. The 2 px at the right is the same 2 that markWidth() adds.
        p.drawText(QPointF(corner.x() - metrics.horizontalAdvance(text) - 2, corner.y() - metrics.descent()), text);
        break;
    }
    case CardDesign::mastercard:
        paintMastercardCircles(p, QRectF(corner.x() - 46, corner.y() - 28, 46, 28));
        break;
    case CardDesign::amex: {
        const QFont font = markFont(800, 11, 1.2, false);
        const QFontMetricsF metrics(font);
        const QString text = QStringLiteral("AMEX");
        // The frame is sized from the text, 5 px wider on each side and 3 px taller above and
        // below, then placed back from the corner so that its bottom right lands there.
        const QRectF box(corner.x() - metrics.horizontalAdvance(text) - 10, corner.y() - metrics.height() - 6,
                         metrics.horizontalAdvance(text) + 10, metrics.height() + 6);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 3, 3);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, text);
        break;
    }
    case CardDesign::discover: {
        const QFont font = markFont(800, 11, 0, false);
        const QFontMetricsF metrics(font);
        const qreal dot = 11;
        const qreal tail = metrics.horizontalAdvance(QStringLiteral("VER"));
        const qreal head = metrics.horizontalAdvance(QStringLiteral("DISC"));
        const qreal baseline = corner.y() - metrics.descent();
        // Starts far enough left for both text pieces, the dot and two 1 px gaps, then x moves
        // right past each piece, so that the last one ends at the corner.
        qreal x = corner.x() - tail - dot - 2 - head;
        p.setFont(font);
        p.drawText(QPointF(x, baseline), QStringLiteral("DISC"));
        x += head + 1;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFF58220));
        // Centres the dot half the ascent above the baseline, then 1 px lower, to sit among the
        // capitals like a letter.
        p.drawEllipse(QRectF(x, baseline - metrics.ascent() / 2 - dot / 2 + 1, dot, dot));
        x += dot + 1;
        // The dot was drawn with no pen, and text needs one, so white is set again.
        p.setPen(Qt::white);
        p.drawText(QPointF(x, baseline), QStringLiteral("VER"));
        break;
    }
    case CardDesign::generic:
    case CardDesign::play: break;
    }
    p.restore();
}

}  // namespace

PaymentCardFace::PaymentCardFace(PaymentSource source, bool selected, bool dimmed, Action tap, qreal width, QWidget* parent)
    : PressScale(facePress, parent), source_(std::move(source)), selected_(selected), dimmed_(dimmed), width_(width),
      border_(new Tween(0, lookDuration, Curves::easeOut(), this)),
      opacity_(new Tween(1, lookDuration, Curves::easeOut(), this)) {
    // The starting look is set by jumpTo() before the tweens are connected, so a new card appears
    // in its final state. The add tile gets no selection border, even when selected.
    border_->jumpTo(selected_ && !std::holds_alternative<AddCardSource>(source_) ? 1 : 0);
    opacity_->jumpTo(targetOpacity());
    // The focus outline follows the outer edge of the face, whose corner is the card's radius
    // widened by the inset.
    setFocusRadius(radius + inset);
    setFocusGap(0);
    const auto repaint = [this] {
        update();
        // The halo paints outside this widget, so updating the face alone would leave the shadow
        // at its old strength. It is null until the first show event makes it.
        if (shadow_) shadow_->update();
    };
    connect(border_, &Tween::changed, this, repaint);
    connect(opacity_, &Tween::changed, this, repaint);
    setTapAction(std::move(tap));
    applyLabel();
}

void PaymentCardFace::set(PaymentSource source, bool selected, bool dimmed, qreal width) {
    // Compared before width_ is overwritten; afterwards the two would always be equal and the
    // layout would not be told of a new size.
    const bool resized = width != width_;
    source_ = std::move(source);
    selected_ = selected;
    dimmed_ = dimmed;
    width_ = width;
    // The targets are worked out from the new source and flags, so those have to be stored first.
    border_->animateTo(selected_ && !std::holds_alternative<AddCardSource>(source_) ? 1 : 0, isVisible());
    opacity_->animateTo(targetOpacity(), isVisible());
    applyLabel();
    if (resized) updateGeometry();
    update();
}

// Gives the semantic label and the accessible name the same text, and passes the selection on to
// the base class. It must run again whenever the source or the selection changes.
void PaymentCardFace::applyLabel() {
    if (const auto* saved = std::get_if<SavedCardSource>(&source_)) setSemanticLabel(saved->card.label());
    else if (std::holds_alternative<PlaySource>(source_)) setSemanticLabel(QStringLiteral("Google Play"));
    else setSemanticLabel(QStringLiteral("Add a card"));
    setAccessibleName(semanticLabel());
    PressScale::setSelected(selected_);
}

// Dimming is tested first and wins over selection, so a selected but dimmed card still fades. The
// add tile stays at full strength unless dimmed.
qreal PaymentCardFace::targetOpacity() const {
    if (dimmed_) return dimmedOpacity;
    if (selected_ || std::holds_alternative<AddCardSource>(source_)) return 1;
    return restingOpacity;
}

// Matching ignores case and accepts two spellings for one of the brands. An unknown or empty name
// gets the generic design.
CardDesign PaymentCardFace::designOf(const QString& brand) {
    const QString name = brand.toLower();
    if (name == u"visa") return CardDesign::visa;
    if (name == u"mastercard") return CardDesign::mastercard;
    if (name == u"amex" || name == u"american_express") return CardDesign::amex;
    if (name == u"discover") return CardDesign::discover;
    return CardDesign::generic;
}

CardDesign PaymentCardFace::design() const {
    if (const auto* saved = std::get_if<SavedCardSource>(&source_)) return designOf(saved->card.brand());
    if (std::holds_alternative<PlaySource>(source_)) return CardDesign::play;
    return CardDesign::generic;
}

// Last digits "1234" give "••••  1234", with two spaces between. Sources other than a saved card
// give an empty string.
QString PaymentCardFace::printedNumber() const {
    const auto* saved = std::get_if<SavedCardSource>(&source_);
    return saved ? QStringLiteral("••••  ") + saved->card.last4() : QString();
}

QSize PaymentCardFace::faceSizeHint() const { return boxFor(width_); }

void PaymentCardFace::showEvent(QShowEvent* event) {
    PressScale::showEvent(event);
    // The halo is made once, on the first show that finds a parent. The add tile has no shadow, so
    // none is made for it.
    if (shadow_ || !parentWidget() || std::holds_alternative<AddCardSource>(source_)) return;
    // The shadow reaches past the face, which Qt would clip: a halo below it paints it.
    shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(cardShadow(1)), [this](QPainter& painter, const QRectF& target) {
        // Combines the tween with the base class's current opacity so the shadow fades along with
        // the face. The extent above was measured at full strength; at 0.5 the shadow's alpha is
        // 51 instead of 102.
        const qreal shown = opacity_->value() * currentOpacity();
        Shadows::paint(painter, cardShadow(shown), target.adjusted(inset, inset, -inset, -inset), radius);
    });
    shadow_->setWanted(true);
}

void PaymentCardFace::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies instead of replacing, to keep any opacity the painter already carries.
    painter.setOpacity(painter.opacity() * opacity_->value());
    const QRectF card = face.adjusted(inset, inset, -inset, -inset);
    if (const qreal b = border_->value(); b > 0) {
        painter.setPen(QPen(AppColors::withAlpha(AppColors::accent(), b), borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The 2 px stroke is centred on its path, so the path moves in by 1 px to keep the border
        // inside the face, and the corner radius shrinks by the same 1 px to keep the curves
        // concentric.
        const qreal half = borderWidth / 2;
        painter.drawRoundedRect(face.adjusted(half, half, -half, -half), radius + inset - half, radius + inset - half);
    }
    if (std::holds_alternative<AddCardSource>(source_)) paintAddTile(painter, card);
    else paintCard(painter, card);
}

void PaymentCardFace::paintAddTile(QPainter& p, const QRectF& card) const {
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const AppTextStyle text = AppText::labelStrong().withColor(AppColors::accent());
    const QString label = QStringLiteral("Add a card");
    constexpr qreal icon = 22;
    constexpr qreal gap = 8;
    // Icon, gap and text line are centred as one block: with a 20 px line the block is 50 px high
    // and starts 25 px above the card's centre.
    const qreal block = icon + gap + text.lineHeight();
    const qreal top = card.center().y() - block / 2;
    IconPainter::paint(p, AppIcons::plus, QRectF(card.center().x() - icon / 2, top, icon, icon), AppColors::accent());
    text.drawLine(p, QRectF(card.left() + 8, top + icon + gap, card.width() - 16, text.lineHeight()), label, Qt::AlignCenter);
}

void PaymentCardFace::paintCard(QPainter& p, const QRectF& card) const {
    const CardDesign look = design();
    const Gradient colours = gradientOf(look);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, QColor::fromRgba(colours.first));
    fill.setColorAt(1, QColor::fromRgba(colours.second));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(card, radius, radius);

    const QRectF inner = card.adjusted(padding, padding, -padding, -padding);
    const QRectF chip(inner.topLeft(), chipSize);
    // The triangle takes a 26 px square at the chip's top left corner, so it replaces the chip
    // without moving anything else.
    if (look == CardDesign::play) paintPlayTriangle(p, QRectF(chip.x(), chip.y(), chipSize.height(), chipSize.height()));
    else paintChip(p, chip);

    const auto* saved = std::get_if<SavedCardSource>(&source_);
    if (saved && saved->card.isDefault()) {
        const AppTextStyle tag = AppText::micro().withColor(QColor(Qt::white));
        const QString label = QStringLiteral("Default");
        // Leaves 7 px on each side of the word and 2 px above and below it. The corner radius of
        // half the height turns the ends into semicircles.
        const QSizeF size(tag.advance(label) + 14, tag.lineHeight() + 4);
        const QRectF pill(inner.right() - size.width(), inner.top() + 2, size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x33FFFFFF));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        tag.drawLine(p, pill, label, Qt::AlignCenter);
    }

    const QString printed = saved ? printedNumber() : QStringLiteral("Google Play");
    AppTextStyle number = saved ? AppText::monoStyle(500, 15, 20, ColorRef(QColor(Qt::white)), 1.5)
                                : AppText::labelStrong().withColor(QColor(Qt::white));
    // The number gives way to the mark beside it.
    const qreal mark = markWidth(look);
    // A 46 px mark reserves 52 px with its gap; a design without a mark reserves nothing. The loop
    // below tests the width at the present size and, while it is too wide, goes down by half a
    // pixel: 15, 14.5 and so on to 11. At 11 it stops, whether the number fits or not. Text that
    // isn't a saved card's number keeps its size.
    const qreal markRoom = mark > 0 ? mark + markGap : 0;
    // A narrow card prints its number smaller rather than cut it.
    for (qreal size = 15; saved && size > minNumberSize && number.advance(printed) > inner.width() - markRoom; size -= 0.5)
        number = number.withSize(size - 0.5);
    // The line box ends at the inner bottom edge, which is also where the mark ends, and its
    // height is taken after any shrinking.
    number.drawLine(p, QRectF(inner.left(), inner.bottom() - number.lineHeight(), inner.width() - markRoom, number.lineHeight()),
                    printed, Qt::AlignLeft | Qt::AlignBottom);
    paintMark(p, look, inner.bottomRight());
}
