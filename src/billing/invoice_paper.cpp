/*
 * Turns one invoice record into the texts of a sheet and draws them with QPainter. contentOf does
 * all the reading and arithmetic up front, and its result is stored, so painting never goes back
 * to the record. layOut then walks that stored content from top to bottom with a running y, and it
 * serves both measuring and drawing: the size functions call it without a painter, paintEvent with
 * one. Because both go through the same steps, the height promised to the parent layout matches
 * what is drawn. A new email replaces the stored content and asks for a new layout and repaint.
 */
#include "billing/invoice_paper.h"

#include "billing/invoice_labels.h"
#include "models/billing_term.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "util/saturating.h"

#include <QAccessible>
#include <QDateTime>
#include <QPainter>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal paperPadding = 28;
constexpr qreal paperBlockGap = 16;
constexpr qreal paperLineGap = 4;
constexpr qreal paperRadius = 6;
constexpr qreal paperPreferredWidth = 560;

// Dropping the token along with setting the colour leaves the style with one fixed colour and no
// palette entry, which is how the sheet looks alike in light and dark.
AppTextStyle inked(AppTextStyle style, const QColor& color) {
    style.color = color;
    style.colorToken = nullptr;
    return style;
}

AppTextStyle brandStyle() { return inked(AppText::displayStyle(700, 20, 26), InvoicePaper::ink); }
AppTextStyle documentStyle() {
    return inked(AppText::interfaceStyle(700, 16, 22, std::nullopt, 1.6), InvoicePaper::ink);
}
AppTextStyle labelStyle() { return inked(AppText::monoStyle(500, 10, 14, std::nullopt, 0.8), InvoicePaper::grey); }
AppTextStyle textStyle(const QColor& color = InvoicePaper::ink) { return inked(AppText::interfaceStyle(400, 13, 18), color); }
AppTextStyle strongStyle(const QColor& color = InvoicePaper::ink) {
    return inked(AppText::interfaceStyle(700, 13, 18), color);
}
AppTextStyle amountStyle(bool strong) {
    return inked(AppText::interfaceStyle(strong ? 700 : 400, strong ? 16 : 13, strong ? 22 : 18, std::nullopt, std::nullopt, true),
                 InvoicePaper::ink);
}
AppTextStyle closingStyle() { return inked(AppText::interfaceStyle(400, 11, 15), InvoicePaper::grey); }

// Only the first character changes: "pro MAX" becomes "Pro MAX".
QString paperCapitalised(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

}  // namespace

// The content is built from the member, not from the parameter, which has already been moved from.
// This relies on invoice_ being declared before content_, since members are initialised in
// declaration order.
InvoicePaper::InvoicePaper(ApiInvoice invoice, QString email, QWidget* parent)
    : QWidget(parent), invoice_(std::move(invoice)), content_(contentOf(invoice_, email)) {
    setAccessibleName(content_.spoken);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Everything is rebuilt from the stored record, so nothing of the former address lingers. The
// accessible name has to be set again too, as it is a copy of the spoken text.
void InvoicePaper::setEmail(const QString& email) {
    content_ = contentOf(invoice_, email);
    setAccessibleName(content_.spoken);
    updateGeometry();
    update();
}

// Adding one before negating keeps the negation within qint64 even for the lowest value: -500
// gives 499, then 500 once it is unsigned.
QString InvoicePaper::money(qint64 cents) {
    // The most negative amount has no positive twin: it reads as the largest one.
    const quint64 magnitude = cents < 0 ? quint64(-(cents + 1)) + 1 : quint64(cents);
    // The cents are padded to two digits, so 1905 reads "$19.05" and 5 reads "$0.05".
    const QString text = u'$' + QString::number(magnitude / 100) + u'.' +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QChar(u'0'));
    return cents < 0 ? QChar(0x2212) + text : text;
}

// Matching ignores case. A brand outside the list is shown from its lower-cased form with a
// capital, so "DINERS" reads "Diners" and "JCB" reads "Jcb".
QString InvoicePaper::brand(const QString& brand) {
    const QString lower = brand.toLower();
    if (lower == "amex"_L1 || lower == "american_express"_L1) return QStringLiteral("American Express");
    if (lower == "mastercard"_L1) return QStringLiteral("Mastercard");
    if (lower == "visa"_L1) return QStringLiteral("Visa");
    if (lower == "discover"_L1) return QStringLiteral("Discover");
    if (lower.isEmpty()) return QStringLiteral("Card");
    return paperCapitalised(lower);
}

// A top-up is named by how it was paid and ignores plan and term. Otherwise plan and term are
// joined, either one may stand alone, and a general text covers a record with neither.
QString InvoicePaper::description(const ApiInvoice& invoice) {
    if (invoice.kind() == "topup"_L1)
        return invoice.viaPlay() ? QStringLiteral("Wallet top-up (Google Play)") : QStringLiteral("Wallet top-up");
    QStringList parts;
    if (!invoice.plan().isEmpty()) parts << paperCapitalised(invoice.plan());
    if (!invoice.term().isEmpty()) parts << BillingTerm::fromApiId(invoice.term()).label();
    return parts.isEmpty() ? QStringLiteral("Orvane Cloud service") : parts.join(QStringLiteral(" · "));
}

// Being static, it needs no widget: the texts can be worked out from a record and an email alone.
// Dates are turned into local time here, once, and stay as they are until the content is rebuilt.
InvoicePaper::Content InvoicePaper::contentOf(const ApiInvoice& invoice, const QString& email) {
    Content c;
    c.receipt = invoice.kind() == "topup"_L1;
    c.documentTitle = c.receipt ? QStringLiteral("RECEIPT") : QStringLiteral("INVOICE");
    const QString number = invoice.number();
    c.number = number.isEmpty() ? invoice.id() : number;
    if (const std::optional<QDateTime> at = invoice.at()) c.date = Fmt::dateLong(at->toLocalTime());
    const QString status = invoice.status();
    c.status = invoiceStatusLabel(status).toUpper();
    // The tone is chosen from the raw status, not from the label, so rewording a label can't
    // change the colour. Any status other than these three keeps the plain ink.
    c.statusTone = status == "paid"_L1 || status == "refunded"_L1 ? green : status == "failed"_L1 ? red : ink;
    c.billedTo = email.isEmpty() ? QStringLiteral("Your account") : email;
    c.description = description(invoice);
    // The service block exists when there is a device name or a plan. With only a plan, the name
    // stays empty and layOut leaves that line out.
    if (!invoice.deviceName().isEmpty() || !invoice.plan().isEmpty()) {
        Service service{invoice.deviceName(), c.description, QString()};
        const std::optional<QDateTime> start = invoice.periodStart();
        const std::optional<QDateTime> end = invoice.periodEnd();
        if (start && end)
            service.period = Fmt::date(start->toLocalTime()) + QStringLiteral(" – ") + Fmt::dateLong(end->toLocalTime());
        c.service = service;
    }
    const qint64 amount = invoice.amountCents();
    const qint64 discount = invoice.discountCents();
    // The amount is what remains after the discount, so the price before it is their sum: 1500 and
    // 500 give an item of $20.00, then Subtotal $20.00, Discount −$5.00 and Total $15.00. The
    // saturating helpers stand in for plain + and -, whose overflow on qint64 would be undefined.
    const qint64 subtotal = saturating::add(amount, discount);
    c.itemAmount = money(subtotal);
    if (discount > 0) {
        c.totals << TotalRow{QStringLiteral("Subtotal"), money(subtotal)};
        const QString code = invoice.couponCode();
        c.totals << TotalRow{code.isEmpty() ? QStringLiteral("Discount") : QStringLiteral("Discount (") + code + u')',
                             money(saturating::difference(0, discount))};
    }
    c.totals << TotalRow{QStringLiteral("Total"), money(amount), true};
    // A receipt names its means of payment and never reaches the balance split below, which
    // belongs to invoices.
    if (c.receipt) {
        const QString provider = invoice.provider();
        QString paidWith;
        if (provider == "play"_L1) {
            paidWith = QStringLiteral("Google Play");
        } else if (provider == "stripe"_L1) {
            paidWith = brand(invoice.cardBrand());
            // The digits are added only when known: "Visa •• 4242", else just "Visa".
            if (!invoice.cardLast4().isEmpty()) paidWith += QStringLiteral(" •• ") + invoice.cardLast4();
        } else {
            paidWith = topUpSource(invoice);
        }
        c.totals << TotalRow{QStringLiteral("Paid with"), paidWith};
    } else if (invoice.walletCentsUsed() > 0) {
        const qint64 wallet = invoice.walletCentsUsed();
        c.totals << TotalRow{QStringLiteral("Paid from balance"), money(saturating::difference(0, wallet))};
        // What the balance didn't cover went to the card: 2000 with 500 from the balance leaves
        // $15.00. When the balance covers it all, the difference is zero and the row is left out.
        const qint64 card = saturating::difference(amount, wallet);
        if (card > 0) c.totals << TotalRow{QStringLiteral("Charged to card"), money(card)};
    }
    // A recorded refund amount comes first, so a partial refund shows its own figure: 500 of 2000
    // gives −$5.00 and a net of $15.00. Without one, the status "refunded" stands for the whole
    // amount.
    const qint64 refunded = invoice.amountRefundedCents() >= 1 ? invoice.amountRefundedCents()
                            : status == "refunded"_L1         ? amount
                                                              : 0;
    if (refunded > 0) {
        c.totals << TotalRow{QStringLiteral("Refunded"), money(saturating::difference(0, refunded))};
        c.totals << TotalRow{QStringLiteral("Net paid"), money(saturating::difference(amount, refunded)), true};
    }
    c.spoken = (c.receipt ? QStringLiteral("Receipt") : QStringLiteral("Invoice")) + u' ' + number + QStringLiteral(", ") +
               money(amount);
    return c;
}

// Rounded up, so a fractional height doesn't cut off the bottom of the sheet.
int InvoicePaper::heightForWidth(int width) const { return int(std::ceil(layOut(nullptr, width))); }
QSize InvoicePaper::sizeHint() const { return QSize(int(paperPreferredWidth), heightForWidth(int(paperPreferredWidth))); }
QSize InvoicePaper::minimumSizeHint() const { return QSize(280, heightForWidth(280)); }

void InvoicePaper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    layOut(&painter, width());
}

// Whatever moves y has to happen with and without a painter; only the drawing itself may depend on
// p. A step that advanced y in one mode alone would make the widget's height disagree with its
// content.
qreal InvoicePaper::layOut(QPainter* p, qreal width) const {
    const Content& c = content_;
    const qreal left = paperPadding;
    const qreal right = width - paperPadding;
    const qreal inner = std::max<qreal>(0, right - left);
    if (p) {
        // The rule's colour as an edge keeps the sheet apart from a light page.
        p->setPen(QPen(rule, 1));
        p->setBrush(paper);
        // The half-pixel inset puts the one-pixel outline on pixel centres and inside the widget.
        p->drawRoundedRect(QRectF(0.5, 0.5, width - 1, height() - 1), paperRadius, paperRadius);
    }
    // Gives the line height even when nothing is drawn, also for an empty text. Optional lines are
    // therefore tested by the callers, or they would leave a blank row.
    const auto line = [p](const AppTextStyle& style, qreal x, qreal y, qreal w, const QString& text,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        if (p && !text.isEmpty()) style.drawLine(*p, QRectF(x, y, std::max<qreal>(0, w), style.lineHeight()), text, align);
        return style.lineHeight();
    };
    // Takes up no height, so the callers add the gaps. Antialiasing is off for a crisp hairline,
    // and the saved state brings it back for what follows.
    const auto drawRule = [p, left, right](qreal y) {
        if (!p) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(rule, 1));
        p->drawLine(QPointF(left, y), QPointF(right, y));
        p->restore();
    };
    qreal y = paperPadding;

    // Header.
    const qreal brandHeight = line(brandStyle(), left, y, inner / 2, QStringLiteral("Orvane Cloud"));
    qreal ry = y;
    const Qt::Alignment atRight = Qt::AlignRight | Qt::AlignVCenter;
    ry += line(documentStyle(), left, ry, inner, c.documentTitle, atRight);
    ry += line(textStyle(grey), left, ry, inner, c.number, atRight);
    if (!c.date.isEmpty()) ry += line(textStyle(grey), left, ry, inner, c.date, atRight);
    if (!c.status.isEmpty()) ry += line(strongStyle(c.statusTone), left, ry, inner, c.status, atRight);
    // Brand and document details start at the same y, and the taller column decides where the rule
    // goes.
    y = std::max(y + brandHeight, ry) + paperBlockGap;
    drawRule(y);
    y += paperBlockGap;

    // Parties.
    const qreal half = (inner - paperBlockGap) / 2;
    qreal ly = y;
    ly += line(labelStyle(), left, ly, half, QStringLiteral("BILLED TO")) + paperLineGap;
    {
        // One line, shrunk to fit rather than cut: an address must stay whole.
        AppTextStyle billed = strongStyle();
        const qreal wanted = billed.advance(c.billedTo);
        // The size shrinks in proportion: 13 with 260 wanted and 200 available becomes 10, and it
        // stops at 7. The test for a positive width matters on a very narrow sheet, where half
        // goes below zero and an empty text would lead to a division by zero.
        if (wanted > half && wanted > 0) billed.size = std::max<qreal>(7, billed.size * half / wanted);
        ly += line(billed, left, ly, half + 1, c.billedTo);
    }
    qreal sy = y;
    if (c.service) {
        const qreal x = right - half;
        sy += line(labelStyle(), x, sy, half, QStringLiteral("SERVICE"), atRight) + paperLineGap;
        if (!c.service->deviceName.isEmpty()) sy += line(strongStyle(), x, sy, half, c.service->deviceName, atRight);
        sy += line(textStyle(grey), x, sy, half, c.service->description, atRight);
        if (!c.service->period.isEmpty()) sy += line(textStyle(grey), x, sy, half, c.service->period, atRight);
    }
    y = std::max(ly, sy) + paperBlockGap;

    // The line item.
    drawRule(y);
    y += paperLineGap * 2;
    // The returned height is ignored on purpose, as the amount's heading shares this row and
    // advances y for both.
    line(labelStyle(), left, y, inner, QStringLiteral("DESCRIPTION"));
    y += line(labelStyle(), left, y, inner, QStringLiteral("AMOUNT"), atRight) + paperLineGap * 2;
    drawRule(y);
    y += paperLineGap * 3;
    const AppTextStyle itemAmount = amountStyle(false);
    // The amount is measured first and the description gets what is left, less a gap, so a long
    // description doesn't run into the figure.
    const qreal amountWidth = itemAmount.advance(c.itemAmount) + 1;
    line(textStyle(), left, y, inner - amountWidth - paperBlockGap, c.description);
    y += line(itemAmount, left, y, inner, c.itemAmount, atRight) + paperLineGap * 3;
    drawRule(y);
    y += paperBlockGap;

    // Totals, from a quarter of the way in.
    const qreal labelX = left + inner / 4;
    for (const TotalRow& row : c.totals) {
        const AppTextStyle value = amountStyle(row.strong);
        const AppTextStyle label = row.strong ? strongStyle() : textStyle();
        // Label and value share one rectangle at opposite ends, so the row takes the taller of
        // their two line heights.
        const qreal rowHeight = std::max(value.lineHeight(), label.lineHeight());
        if (p) {
            label.drawLine(*p, QRectF(labelX, y, right - labelX, rowHeight), row.label);
            value.drawLine(*p, QRectF(labelX, y, right - labelX, rowHeight), row.value, atRight);
        }
        y += rowHeight + paperLineGap;
    }
    y += paperBlockGap;
    y += line(closingStyle(), left, y, inner, QStringLiteral("Thank you. This document is your receipt."));
    // y started at the top padding, so adding the bottom one gives the full height of the sheet.
    return y + paperPadding;
}
