/*
 * Shows modal sheets in which the user picks a category, a severity, an invoice or a phone, and
 * draws the pill-shaped PickChip. The choices become PickerRow values, each carrying a QVariant,
 * and a tapped row closes its modal route with that value. The waiting coroutine then turns the
 * variant back into its own type, or returns nullopt if the variant is invalid. Three pickers pass
 * a fixed list through showPicker(), while the phone picker has a sheet of its own that refills
 * its list as the search changes.
 */
#include "support/new_ticket_pickers.h"

#include "billing/invoice_labels.h"
#include "models/rozor_odive.h"
#include "records/api_invoice.h"
#include "state/app_state.h"
#include "state/phone_query.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/search_field.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/shared_text.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal chipIconSize = 13;
constexpr qreal chipChevronSize = 12;
constexpr qreal chipPaddingX = 12;
constexpr qreal chipIconGap = 6;
constexpr qreal chipChevronGap = 4;
constexpr qreal chipWarningBorderAlpha = 0.5;
constexpr qreal pickerCheckSize = 16;
constexpr int pickerTitleGap = 14;
constexpr int pickerSearchGap = 12;
constexpr int phonesSearchedFrom = 7;   // more phones than this: the search takes the focus

const QString noPhoneMatches = QStringLiteral("No phone matches that.");
const QString noPhones = QStringLiteral("No phones on this account yet.");
const QString noRefundableTopUps =
    QStringLiteral("No top-up here can be refunded: none was paid by card, or they have all been refunded already.");
const QString noInvoices = QStringLiteral("No invoices or receipts yet.");

// The value has to be a valid QVariant, because the pickers read an invalid one as no choice made.
struct PickerRow {
    QString label;
    QString status;
    QVariant value;
    bool current = false;
};

QWidget* pickerRow(const PickerRow& choice, QWidget* sheet) {
    SettingsRow::Options row;
    row.label = choice.label;
    row.status = choice.status;
    if (choice.current) row.trailing = new AppIcon(AppIcons::check, pickerCheckSize, &AppColors::accent);
    // The value is copied out so that the handler does not depend on the PickerRow, which does not
    // outlive the building of the list.
    const QVariant value = choice.value;
    row.onTap = [sheet, value] {
        // The route is looked up from the sheet at the moment of the tap, and without one the tap
        // does nothing.
        if (ModalRoute* route = ModalRoute::of(sheet)) route->close(value);
    };
    return new SettingsRow(row);
}

// The rows in one group, or the empty text when there are none.
QWidget* pickerList(const QList<PickerRow>& choices, const QString& empty, QWidget* sheet) {
    if (choices.isEmpty()) return new StyledText(empty, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true);
    QList<QWidget*> rows;
    for (const PickerRow& choice : choices) rows << pickerRow(choice, sheet);
    return new SettingsGroup(rows);
}

// A picker: the title, then `body`, which scrolls when the window is short.
class PickerSheet final : public QWidget {
public:
    PickerSheet(const QString& title, QWidget* scope) : QWidget(scope) {
        auto* column = new QWidget;
        layout_ = new QVBoxLayout(column);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        layout_->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
        layout_->addSpacing(pickerTitleGap);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
        setAccessibleName(title);
    }
    QVBoxLayout* column() const { return layout_; }
    // The scrolling part: replaced as a whole when the list changes.
    void setList(QWidget* list) {
        // The first call appends the list below whatever the column holds, so anything meant to
        // stand above it, such as a search field, must be added earlier. Later calls put the new
        // list in the same place.
        auto* scroll = new FitScroll(list);
        if (scroll_) {
            // replaceWidget() hands back the old layout item, which is the caller's to delete. The
            // old widget itself is not deleted by it, so it is hidden and removed later, when the
            // event that led here is over.
            delete layout_->replaceWidget(scroll_, scroll);
            scroll_->hide();
            scroll_->deleteLater();
        } else {
            layout_->addWidget(scroll, 1);
        }
        scroll_ = scroll;
    }

private:
    QVBoxLayout* layout_;
    QWidget* scroll_ = nullptr;
};

// The arguments are taken by value because the coroutine's frame must own them while it is
// suspended; references could outlive what the caller passed.
QCoro::Task<QVariant> showPicker(QWidget* context, QString title, QList<PickerRow> rows, QString empty) {
    co_return co_await showAppSheet(context, [title, rows, empty](QWidget* scope) {
        auto* sheet = new PickerSheet(title, scope);
        sheet->setList(pickerList(rows, empty, sheet));
        return sheet;
    });
}

// "Which phone?": the search and the phones that match it, refilled on every edit.
class DevicePickerSheet final : public QWidget {
public:
    // The state and the search text belong to the caller and must outlive the sheet, which keeps
    // only a reference and a pointer. Text already in the search filters the first list too, as
    // refill() runs at the end of the constructor.
    DevicePickerSheet(AppState& state, QString current, SharedText* query, QWidget* scope)
        : QWidget(scope), state_(state), current_(std::move(current)), query_(query) {
        sheet_ = new PickerSheet(QStringLiteral("Which phone?"), this);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(sheet_);
        setAccessibleName(QStringLiteral("Which phone?"));
        const QList<RozorOdive>& phones = state_.phones().devices();
        // From seven phones up the field asks for the focus on opening; with six it does not. The
        // field goes into the column before refill() adds the list, which puts it on top.
        auto* search = new SearchField({.controller = query_,
                                        .onChanged = [this](const QString&) { refill(); },
                                        .hint = QStringLiteral("Search phones"),
                                        .autofocus = phones.size() >= phonesSearchedFrom});
        sheet_->column()->addWidget(search);
        sheet_->column()->addSpacing(pickerSearchGap);
        refill();
    }

private:
    void refill() {
        // The phones are read afresh on each refill, so an edit also picks up changes made to the
        // account's list since the sheet opened.
        const QList<RozorOdive>& phones = state_.phones().devices();
        QList<PickerRow> rows;
        for (const RozorOdive& phone : phones)
            if (ticketDeviceMatches(phone, query_->text()))
                rows.append({phone.name, ticketDeviceStatus(phone), phone.id, phone.id == current_});
        // With no rows, the text tells an account without phones from a search that found none.
        // The sheet passed on is this outer one, from which a tapped row finds the route to close.
        sheet_->setList(pickerList(rows, phones.isEmpty() ? noPhones : noPhoneMatches, this));
    }

    AppState& state_;
    QString current_;
    SharedText* query_;
    PickerSheet* sheet_;
};

}  // namespace

// ---- PickChip

PickChip::PickChip(const QString& label, Action action, const IconSpec* icon, bool warning, QWidget* parent)
    : PressScale(pressFactor, parent), label_(label), icon_(icon), warning_(warning) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Half the height as radius makes the focus outline follow the pill's round ends.
    setFocusRadius(height / 2);
    setTapAction(std::move(action));
}

void PickChip::set(const QString& label, Action action, bool warning) {
    label_ = label;
    warning_ = warning;
    setTapAction(std::move(action));
    // The width depends on the label and on whether there is an action, so the layout must measure
    // again; a repaint alone would draw the new label in the old space.
    updateGeometry();
    update();
}

// Adds up the same parts that paintFace() lays out, so a change to one needs the other. A label 50
// wide, if within labelMaxWidth, with an icon and an action gives 24 + 50 + 19 + 16 = 109.
QSize PickChip::faceSizeHint() const {
    qreal width = 2 * chipPaddingX + std::min(labelMaxWidth, AppText::chip().advance(label_));
    if (icon_) width += chipIconSize + chipIconGap;
    if (hasTapAction()) width += chipChevronGap + chipChevronSize;
    return {int(std::ceil(width)), int(height)};
}

void PickChip::paintFace(QPainter& painter, const QRectF& face) {
    const QColor text = warning_ ? AppColors::warning() : AppColors::textPrimary();
    const QColor border = warning_ ? AppColors::withAlpha(AppColors::warning(), chipWarningBorderAlpha) : AppColors::divider();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(AppColors::surface1());
    const QRectF pill = face.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The free space is narrowed from both sides, by the icon on the left and the chevron on the
    // right, and the label is drawn in what remains. It therefore has to come last.
    QRectF inner = face.adjusted(chipPaddingX, 0, -chipPaddingX, 0);
    if (icon_) {
        const QRectF box(inner.left(), inner.center().y() - chipIconSize / 2, chipIconSize, chipIconSize);
        IconPainter::paint(painter, *icon_, box, warning_ ? text : AppColors::textSecondary());
        inner.setLeft(box.right() + chipIconGap);
    }
    if (hasTapAction()) {
        const QRectF box(inner.right() - chipChevronSize, inner.center().y() - chipChevronSize / 2, chipChevronSize,
                         chipChevronSize);
        IconPainter::paint(painter, AppIcons::chevronDown, box, warning_ ? text : AppColors::textMuted());
        inner.setRight(box.left() - chipChevronGap);
    }
    const AppTextStyle style = AppText::chip().withColor(text);
    style.drawLine(painter, inner, label_, Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- The pickers

QCoro::Task<std::optional<SupportCategory>> pickTicketCategory(QWidget* context, SupportCategory current) {
    QList<PickerRow> rows;
    // The enum value travels through the variant as an int and is cast back below, so both ends
    // must use the same type.
    for (const SupportCategory::Value category : SupportCategory::all)
        rows.append({SupportCategory(category).label(), {}, int(category), category == current});
    const QVariant chosen = co_await showPicker(context, QStringLiteral("What is it about?"), rows, {});
    if (!chosen.isValid()) co_return std::nullopt;
    co_return SupportCategory(SupportCategory::Value(chosen.toInt()));
}

QCoro::Task<std::optional<SupportSeverity>> pickTicketSeverity(QWidget* context, SupportSeverity current) {
    QList<PickerRow> rows;
    for (const SupportSeverity::Value severity : SupportSeverity::all)
        rows.append({SupportSeverity(severity).label(), SupportSeverity(severity).hint(), int(severity), severity == current});
    const QVariant chosen = co_await showPicker(context, QStringLiteral("How urgent is it?"), rows, {});
    if (!chosen.isValid()) co_return std::nullopt;
    co_return SupportSeverity(SupportSeverity::Value(chosen.toInt()));
}

// The caller decides which invoices can be chosen. The refund flag filters nothing here: it only
// selects the title and the text for an empty list.
QCoro::Task<std::optional<QString>> pickTicketInvoice(QWidget* context, QList<ApiInvoice> choosable, bool refund,
                                                      QString current) {
    QList<PickerRow> rows;
    for (const ApiInvoice& invoice : choosable)
        rows.append({invoiceWrappingLabel(invoice), invoiceStatusLabel(invoice.status()), invoice.id(), invoice.id() == current});
    const QVariant chosen = co_await showPicker(context, refund ? QStringLiteral("Which top-up?") : QStringLiteral("Which charge?"),
                                                rows, refund ? noRefundableTopUps : noInvoices);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<std::optional<QString>> pickTicketDevice(QWidget* context, AppState& state, QString current,
                                                     SharedText* query) {
    // The lambda refers to the caller's state, which must therefore live until the sheet has
    // closed. An id comes back as a string, like an invoice's.
    const QVariant chosen = co_await showAppSheet(context, [&state, current, query](QWidget* scope) {
        return new DevicePickerSheet(state, current, query, scope);
    });
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

bool ticketDeviceMatches(const RozorOdive& phone, const QString& query) {
    return PhoneQuery(query, PhoneQuery::ticketPicker).matches(phone);
}

QString ticketDeviceStatus(const RozorOdive& phone) {
    const QString android = phone.androidLabel.toUpper();
    // A shared phone's line leaves out the plan and says that it is shared. Passing the texts to
    // arg() together fills the places in one pass, so a "%1" inside a name would stay as it is.
    if (phone.sharedFrom) return QStringLiteral("Shared with you · %1 · %2").arg(phone.deviceCode, android);
    return QStringLiteral("%1 · %2 · %3").arg(phone.deviceCode, android, phone.plan.name);
}
