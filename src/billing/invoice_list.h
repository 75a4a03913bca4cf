#pragma once

#include "records/api_invoice.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"
#include "widgets/row_pool.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Spinner;
class SwipeRow;

// One invoice as its row shows it, worked out once when the list loads.
struct InvoiceItem {
    ApiInvoice invoice{QJsonObject()};
    QString id;
    std::optional<QDateTime> at;
    bool topUp = false;
    qint64 amountCents = 0;
    QString title;      // also the label handed to the invoice's screen and a problem report
    QString amount;     // "$9.99"
    QString status;     // "Refunded · Mar 5, 2026 · ORV-1"
    bool refunded = false;

    static InvoiceItem of(const ApiInvoice& invoice);
};

// The face of one invoice row: title and status line on the left, the amount on the right, and
// a small spinner at the end while its PDF is being saved.
class InvoiceRowView : public PressScale {
    Q_OBJECT
public:
    explicit InvoiceRowView(QWidget* parent = nullptr);

    void show(const InvoiceItem& item, bool saving);
    const InvoiceItem* item() const { return item_; }
    bool saving() const { return saving_; }
    QString faceText() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const InvoiceItem* item_ = nullptr;
    bool saving_ = false;
    Spinner* spinner_;
};

// The invoices shown, as one bordered group of rows. Only the rows inside the scrolling
// viewport exist as widgets, kept in a pool and handed other invoices as the list scrolls or
// changes, so a thousand invoices filter and scroll as fast as a handful.
class InvoiceList : public QWidget {
    Q_OBJECT
public:
    enum class Action { open, save, report };
    using Handler = std::function<void(const InvoiceItem& item, Action action)>;

    static constexpr int rowHeight = 62;

    InvoiceList(Handler handler, QWidget* parent = nullptr);

    // The items shown, in order; they must outlive the list's use of them.
    void setItems(QList<const InvoiceItem*> items);
    int count() const { return int(items_.size()); }
    const InvoiceItem* itemAt(int index) const { return items_.value(index); }
    void setSaving(const std::optional<QString>& id);
    // The viewport the list scrolls in: rows are made for the part of the list inside it.
    void setViewport(QWidget* viewport);
    // The row of an invoice while it is in view, else null.
    SwipeRow* rowOf(const QString& id) const;
    // Lays the rows out for the part in view; the scroll area calls it as it moves.
    void placeRows();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static InvoiceRowView* viewOf(const SwipeRow* swipe);
    void bind(SwipeRow* swipe, const InvoiceItem* item);

    Handler handler_;
    QList<const InvoiceItem*> items_;
    std::optional<QString> saving_;
    QPointer<QWidget> viewport_;
    RowPool<SwipeRow> pool_;   // each row holds an InvoiceRowView
    Lifetime life_;   // last: it ends before what its callbacks touch
};
