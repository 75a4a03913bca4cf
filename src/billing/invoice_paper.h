#pragma once

#include "records/api_invoice.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// One invoice or receipt drawn as a sheet of paper: light paper and dark ink in either palette,
// the header, the billed party, the service, one line item and the totals. It reads everything
// from the record and computes nothing on the service's behalf.
class InvoicePaper : public QWidget {
    Q_OBJECT
public:
    // The paper's own colours, the same in both palettes.
    static constexpr QColor paper{0xFA, 0xF8, 0xF2};
    static constexpr QColor ink{0x1B, 0x1D, 0x17};
    static constexpr QColor grey{0x6B, 0x6E, 0x63};
    static constexpr QColor rule{0xCF, 0xCC, 0xC2};
    static constexpr QColor green{0x2E, 0x6B, 0x2F};
    static constexpr QColor red{0xB3, 0x26, 0x1E};

    struct TotalRow {
        QString label;
        QString value;
        bool strong = false;
        bool operator==(const TotalRow&) const = default;
    };
    struct Service {
        QString deviceName;
        QString description;
        QString period;   // "" unless both ends parse
    };
    // What the paper shows, worked out from the record once.
    struct Content {
        bool receipt = false;
        QString documentTitle;   // "RECEIPT" or "INVOICE"
        QString number;          // the number, else the id
        QString date;            // "" without a parsable time
        QString status;          // upper-cased, "" when none
        QColor statusTone;
        QString billedTo;
        std::optional<Service> service;
        QString description;
        QString itemAmount;
        QList<TotalRow> totals;
        QString spoken;          // the screen reader's one label
    };

    InvoicePaper(ApiInvoice invoice, QString email, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    // The billed party once it is known (the account's address, read where the paper is shown).
    void setEmail(const QString& email);
    static Content contentOf(const ApiInvoice& invoice, const QString& email);

    // "$19.99", and "−$5.00" (U+2212) below zero; no thousands separator.
    static QString money(qint64 cents);
    // The display name of a card brand: "Visa", "American Express", "Card" for none.
    static QString brand(const QString& brand);
    static QString description(const ApiInvoice& invoice);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws when given a painter, and gives the height the paper takes at `width` either way.
    qreal layOut(QPainter* painter, qreal width) const;

    ApiInvoice invoice_;
    Content content_;
};
