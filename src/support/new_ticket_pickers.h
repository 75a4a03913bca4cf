#pragma once

#include "models/support_choices.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiInvoice;
class AppState;
class SharedText;
struct IconSpec;

// A choice of the new-conversation sheet: a 34 high pill with an optional leading icon, the
// label on one line and, when it opens something, a small chevron. The warning look asks the
// user to make the choice.
class PickChip final : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal height = 34;
    static constexpr qreal pressFactor = 0.97;
    static constexpr qreal labelMaxWidth = 220;

    PickChip(const QString& label, Action action, const IconSpec* icon = nullptr, bool warning = false,
             QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    bool isWarning() const { return warning_; }
    // A chip without an action is a plain labelled box.
    void set(const QString& label, Action action, bool warning);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    QString label_;
    const IconSpec* icon_;
    bool warning_;
};

// The four pickers of the sheet, each a modal sheet of its own with the current choice checked:
// the chosen value, none when it was closed otherwise.
QCoro::Task<std::optional<SupportCategory>> pickTicketCategory(QWidget* context, SupportCategory current);
QCoro::Task<std::optional<SupportSeverity>> pickTicketSeverity(QWidget* context, SupportSeverity current);
// `choosable` in the order shown; `refund` words the title and the empty list for top-ups.
QCoro::Task<std::optional<QString>> pickTicketInvoice(QWidget* context, QList<ApiInvoice> choosable, bool refund,
                                                      QString current);
// The account's phones in `state`, with a search that `query` holds; the caller owns `query` and lets it go
// only once the picker's closing has finished.
QCoro::Task<std::optional<QString>> pickTicketDevice(QWidget* context, AppState& state, QString current,
                                                     SharedText* query);

// Whether a phone matches the device picker's query: empty after trimming, or contained in its
// lower-cased name, device code or plan name.
struct RozorOdive;
bool ticketDeviceMatches(const RozorOdive& phone, const QString& query);
// The device picker's status line of a phone.
QString ticketDeviceStatus(const RozorOdive& phone);
