#pragma once

#include "models/refund_quote.h"
#include "state/screen_action.h"
#include "theme/color_ref.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiException;
class AppState;
class CostLine;
class PrimaryButton;
class SecondaryButton;
class StyledText;
struct IconSpec;

// "Unused time" of a phone's subscription page: the refund sheet, then the refund of the terms
// not yet started or support asked to end the phone. Every step after a wait stops once
// `context` is gone.
QCoro::Task<> showSubscriptionRefund(QWidget* context, QString deviceId);

// Sends the refund of `scope` and says what came back on the balance.
QCoro::Task<> refundNow(QWidget* context, QString deviceId, QString scope);

// The text shown for a refused refund of the phone named `name`.
QString refundRefusal(const ApiException& error, const QString& name);

// What a refund gives back: the running term, the terms not yet started and the total, read
// afresh each time the sheet opens. Closes with "unused" (after its confirmation) or
// "support"; empty once the phone is gone.
class RefundSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString unusedScope = QStringLiteral("unused");
    static inline const QString supportResult = QStringLiteral("support");
    static constexpr int refundButtonHeight = 52;
    static constexpr int supportButtonHeight = 48;

    enum class Phase { loading, failed, loaded };

    RefundSheet(AppState& state, QString deviceId, QWidget* parent = nullptr);

    // The cost lines of a quote (the running term, each term not yet started, the total).
    struct Line {
        QString label;
        QString detail;   // "" without one
        QString amount;
        enum class Tone { plain, muted, online } tone = Tone::plain;
        bool emphasised = false;
        bool operator==(const Line&) const = default;
    };
    static QList<Line> linesOf(const RefundQuote& quote);

    Phase phase() const { return phase_; }
    bool phoneGone() const { return gone_; }
    QString errorText() const { return error_; }
    const std::optional<RefundQuote>& quote() const { return quote_; }
    const QList<CostLine*>& costLines() const { return lines_; }
    // The fact lines under the breakdown (days that stay with the phone, why nothing is
    // refundable), in order.
    QStringList facts() const { return facts_; }
    PrimaryButton* refundButton() const { return refund_; }     // null unless offered
    SecondaryButton* supportButton() const { return support_; }   // null unless offered
    QString keepNote() const { return keepNote_; }
    QString supportNote() const { return supportNote_; }

    // Asks before the refund of the unused terms; the sheet closes with "unused" on a yes.
    void confirm();

private:
    void load();
    void refresh();
    void build(const QString& name);
    void addNote(const QString& text);
    void addFact(const QString& text, const IconSpec& icon, ColorRef color);

    QPointer<AppState> state_;
    QString deviceId_;
    Phase phase_ = Phase::loading;
    bool gone_ = false;
    QString error_;
    std::optional<RefundQuote> quote_;
    QString shape_;
    QWidget* content_;
    QWidget* body_ = nullptr;
    // The buttons with their notes, pinned under the scrolling column.
    QWidget* actions_;
    QWidget* footer_ = nullptr;
    QList<CostLine*> lines_;
    QStringList facts_;
    PrimaryButton* refund_ = nullptr;
    SecondaryButton* support_ = nullptr;
    QString keepNote_;
    QString supportNote_;
    ScreenAction quoteLoad_{QStringLiteral("billing[refund]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The refund sheet's answer: "unused", "support", or none when dismissed.
QCoro::Task<std::optional<QString>> showRefundSheet(QWidget* context, QString deviceId);
