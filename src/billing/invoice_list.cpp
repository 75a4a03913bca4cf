/*
 * Draws the invoices as one bordered group and keeps row widgets just for the part inside the
 * viewport. setItems() fixes the full height, then placeRows() works out the visible indexes,
 * takes that many rows from the pool and has bind() give each its invoice and actions. Rows hold
 * pointers into items owned elsewhere, so the owner must keep those alive until other items are
 * set and the rows are bound anew. An action finds its invoice by id when it runs, and saving_ is
 * kept in the list so that a row scrolled into view can still show its spinner.
 */
#include "billing/invoice_list.h"

#include "billing/invoice_labels.h"
#include "billing/swipe_row.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal invoiceRowPadding = 16;
constexpr qreal invoiceSpinnerSize = 16;
constexpr qreal invoiceSpinnerGap = 10;
constexpr qreal invoiceTextGap = 2;
constexpr qreal invoiceGroupRadius = 16;

}  // namespace

InvoiceItem InvoiceItem::of(const ApiInvoice& invoice) {
    InvoiceItem item;
    item.invoice = invoice;
    item.id = invoice.id();
    item.at = invoice.at();
    if (item.at) *item.at = item.at->toLocalTime();   // the period test compares local times
    item.topUp = invoice.kind() == "topup"_L1;
    item.amountCents = invoice.amountCents();
    item.title = invoiceContext(invoice);
    item.amount = Fmt::price(double(item.amountCents) / 100);
    item.status = invoiceSubtitle(invoice);
    item.refunded = invoice.status() == "refunded"_L1;
    return item;
}

InvoiceRowView::InvoiceRowView(QWidget* parent)
    : PressScale(1, parent), spinner_(new Spinner(invoiceSpinnerSize, &AppColors::accent, std::nullopt, this)) {
    spinner_->hide();
    setFocusRadius(0);
}

// Keeps the address of the item, not a copy; painting and faceText() read through it later.
void InvoiceRowView::show(const InvoiceItem& item, bool saving) {
    item_ = &item;
    saving_ = saving;
    spinner_->setVisible(saving);
    setObjectName(u"invoice-face-"_s + item.id);   // "invoice-<id>" is its swipe row's key
    update();
}

// Gives the row as one string, such as "Wallet top-up · Card, $9.99, Mar 5, 2026". A row not bound
// yet has no text.
QString InvoiceRowView::faceText() const {
    if (!item_) return {};
    QString text = item_->title + u", "_s + item_->amount;
    if (!item_->status.isEmpty()) text += u", "_s + item_->status;
    return text;
}

QSize InvoiceRowView::faceSizeHint() const { return QSize(320, InvoiceList::rowHeight); }

void InvoiceRowView::resizeEvent(QResizeEvent* event) {
    PressScale::resizeEvent(event);
    // Sits at the right padding, centred in height: a row 360 wide and 62 high puts it at x 328, y
    // 23.
    spinner_->setGeometry(QRectF(width() - invoiceRowPadding - invoiceSpinnerSize, (height() - invoiceSpinnerSize) / 2, invoiceSpinnerSize,
                                 invoiceSpinnerSize).toRect());
}

void InvoiceRowView::paintFace(QPainter& painter, const QRectF& face) {
    if (!item_) return;
    // The amount's right edge. On a face that ends at 360 it is 344, or 318 while saving, which
    // leaves the spinner its 16 and a gap of 10.
    const qreal end = face.right() - invoiceRowPadding - (saving_ ? invoiceSpinnerSize + invoiceSpinnerGap : 0);
    const AppTextStyle amountStyle = AppText::dataM().withColor(&AppColors::textPrimary);
    const qreal amountWidth = amountStyle.advance(item_->amount) + 1;
    amountStyle.drawLine(painter, QRectF(end - amountWidth, face.top(), amountWidth, face.height()), item_->amount,
                         Qt::AlignRight | Qt::AlignVCenter);
    const qreal textRight = end - amountWidth - 12;
    const AppTextStyle title = AppText::label().withColor(&AppColors::textPrimary);
    const AppTextStyle status =
        AppText::bodyXs().withColor(item_->refunded ? &AppColors::online : &AppColors::textSecondary);
    // The title and status get what the amount leaves over; a very wide amount would make this
    // negative, so it stops at zero.
    const qreal textWidth = std::max<qreal>(0, textRight - face.left() - invoiceRowPadding);
    const bool twoLines = !item_->status.isEmpty();
    // The lines are centred as one block, so a title without a status sits in the middle of the
    // row.
    const qreal block = title.lineHeight() + (twoLines ? invoiceTextGap + status.lineHeight() : 0);
    qreal y = face.top() + (face.height() - block) / 2;
    title.drawLine(painter, QRectF(face.left() + invoiceRowPadding, y, textWidth, title.lineHeight()), item_->title);
    if (twoLines) {
        y += title.lineHeight() + invoiceTextGap;
        status.drawLine(painter, QRectF(face.left() + invoiceRowPadding, y, textWidth, status.lineHeight()), item_->status);
    }
}

// Pooled rows start without actions or an invoice; bind() supplies both before a row is shown.
InvoiceList::InvoiceList(Handler handler, QWidget* parent)
    : QWidget(parent), handler_(std::move(handler)), pool_([this] {
          return new SwipeRow(new InvoiceRowView, SwipeAction{}, std::nullopt, {}, this);
      }) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InvoiceList::setItems(QList<const InvoiceItem*> items) {
    items_ = std::move(items);
    setFixedHeight(std::max(0, count() * rowHeight));
    updateGeometry();
    // Called even though a new height may bring a resize: another set of the same length keeps the
    // height, and the rows would go on showing the old invoices.
    placeRows();
    update();
}

// Updates the rows now in use; those placed later read saving_ in bind(). No id clears the
// spinner.
void InvoiceList::setSaving(const std::optional<QString>& id) {
    saving_ = id;
    for (SwipeRow* swipe : pool_.shown()) {
        InvoiceRowView* view = viewOf(swipe);
        view->show(*view->item(), saving_ && *saving_ == view->item()->id);
    }
}

void InvoiceList::setViewport(QWidget* viewport) {
    // Without this, a resize of the former viewport would still be sent here.
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    // A taller viewport shows more rows without the list itself changing size.
    if (viewport_) viewport_->installEventFilter(this);
}

bool InvoiceList::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and goes on to the viewport as usual.
    if (watched == viewport_ && event->type() == QEvent::Resize) placeRows();
    return QWidget::eventFilter(watched, event);
}

QSize InvoiceList::sizeHint() const { return QSize(360, count() * rowHeight); }
QSize InvoiceList::minimumSizeHint() const { return QSize(0, count() * rowHeight); }

// isVisible() is also false while a parent is hidden, so the answer is null for a list that is not
// on screen.
SwipeRow* InvoiceList::rowOf(const QString& id) const {
    for (SwipeRow* swipe : pool_.shown())
        if (viewOf(swipe)->item()->id == id && swipe->isVisible()) return swipe;
    return nullptr;
}

// The cast holds because the pool's factory puts an InvoiceRowView in each SwipeRow.
InvoiceRowView* InvoiceList::viewOf(const SwipeRow* swipe) { return static_cast<InvoiceRowView*>(swipe->row()); }

// Runs for each row at each placement and replaces everything tied to the former invoice: face,
// tap, swipe actions and object name.
void InvoiceList::bind(SwipeRow* swipe, const InvoiceItem* item) {
    const InvoiceItem& it = *item;
    InvoiceRowView* view = viewOf(swipe);
    view->show(it, saving_ && *saving_ == it.id);
    // Bound by id and looked up again when run: a slot changes invoices as the list scrolls.
    const QString id = it.id;
    auto run = life_.guard([this, id](Action action) {
        // If the invoice has left the list, nothing runs. The return right after the call matters
        // too: the handler may set other items, and the loop must not go on over a replaced list.
        // handler_ is called without a test, so the list needs a real one.
        for (const InvoiceItem* shown : items_)
            if (shown->id == id) return handler_(*shown, action);
    });
    view->setTapAction([run]() mutable { run(Action::open); });
    const SwipeAction save{QStringLiteral("Save PDF"), &AppIcons::download, &AppColors::accent, [run]() mutable { run(Action::save); }};
    std::optional<SwipeAction> report;
    // A wallet top-up offers no report action, so the optional stays empty for it.
    if (!it.topUp)
        report = SwipeAction{QStringLiteral("Report a problem"), &AppIcons::help, &AppColors::warning,
                             [run]() mutable { run(Action::report); }};
    const SwipeAction open{it.topUp ? QStringLiteral("Open receipt") : QStringLiteral("Open invoice"), &AppIcons::document,
                           &AppColors::textPrimary, [run]() mutable { run(Action::open); }};
    swipe->setActions(save, report, {open});
    swipe->setObjectName(u"invoice-"_s + it.id);
}

// Without a viewport around the list, every item gets a row. Otherwise the visible part decides:
// scrolled down by 100 in a viewport 300 high, the list is seen from y 100 to 399, which with rows
// of 62 gives indexes 1 to 6. Rows cut by an edge are included.
void InvoiceList::placeRows() {
    int first = 0;
    int last = count() - 1;
    // mapFrom() needs a widget that is a parent of this one, hence the ancestor test.
    if (viewport_ && viewport_->isAncestorOf(this)) {
        const QRect seen = QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
        if (seen.isEmpty()) {
            // With first at 0 this asks the pool for no rows and skips the loop.
            last = -1;
        } else {
            first = std::max(0, seen.top() / rowHeight);
            last = std::min(count() - 1, seen.bottom() / rowHeight);
        }
    }
    const std::vector<SwipeRow*> rows = pool_.take(size_t(std::max(0, last - first + 1)));
    for (int index = first; index <= last; ++index) {
        // The pool's rows count from 0, the items from first.
        SwipeRow* swipe = rows[size_t(index - first)];
        bind(swipe, items_[index]);
        swipe->setGeometry(0, index * rowHeight, width(), rowHeight);
        swipe->show();
    }
}

void InvoiceList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void InvoiceList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeRows();
}

void InvoiceList::paintEvent(QPaintEvent* event) {
    if (items_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the one-pixel border falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface1());
    painter.drawRoundedRect(box, invoiceGroupRadius, invoiceGroupRadius);
    // A divider lies on the top edge of its row, so row 0 has none: the border is there. The range
    // follows the area to repaint, going one row further down: for y 130 to 200 it is 2 to 4, if
    // the list has that many.
    const int from = std::max(1, event->rect().top() / rowHeight);
    const int to = std::min(count() - 1, event->rect().bottom() / rowHeight + 1);
    // Without antialiasing a line at a whole coordinate fills one row of pixels instead of
    // blurring over two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(AppColors::divider(), 1));
    for (int index = from; index <= to; ++index)
        painter.drawLine(QPointF(invoiceRowPadding, index * rowHeight), QPointF(width() - invoiceRowPadding, index * rowHeight));
}
