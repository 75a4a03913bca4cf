#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <QString>
#include <QWidget>

#include <functional>

class FactLine;
class MeterBar;
class PrimaryButton;
class StyledText;
struct RozorOdive;

// The status card of a phone whose paid time runs: the plan, the days left against the term
// in a tone that warms as the end nears, whether it renews or ends, and what it costs. A phone
// stopped for an unpaid balance or renewal says so and what starts it again.
class ActiveCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int errorDays = 3;     // this many days left or fewer: the error tone
    static constexpr int warningDays = 7;   // …or fewer: the warning tone; more: the accent

    explicit ActiveCard(QWidget* parent = nullptr);
    // Shows `phone` as it is now.
    void set(const RozorOdive& phone);

    static ColorRef toneFor(int daysLeft);
    // The stopped phone's line for its suspension reason, or "" when it has none to show.
    static QString suspensionLine(const RozorOdive& phone);

    ColorRef tone() const { return tone_; }
    QString planText() const;
    QString daysText() const;   // "<n> days remaining"
    QString pillText() const;   // "Active" or "Ending"
    QString endText() const;    // "Renews <date>" or "Ends <date>"
    QString priceText() const;  // "<price>/<unit>"
    // The suspension line as shown, or "" while none shows.
    QString suspensionText() const;
    MeterBar* meter() const { return meter_; }

private:
    class Pill;

    ColorRef tone_ = &AppColors::accent;
    StyledText* plan_;
    StyledText* days_;
    StyledText* remaining_;
    Pill* pill_;
    MeterBar* meter_;
    StyledText* ends_;
    StyledText* price_;
    QWidget* suspension_;
    QString suspensionText_;
};

// The status card of an expired phone: until when its data is kept, or that it is gone, and
// the renewal of it.
class ExpiredCard : public QWidget {
    Q_OBJECT
public:
    explicit ExpiredCard(std::function<void()> onRenew, QWidget* parent = nullptr);
    // Shows `phone` as it is now; renewing is allowed with a confirmed address and no term
    // change of the phone in flight.
    void set(const RozorOdive& phone, bool canRenew);

    QString headline() const;
    QString retentionText() const;
    PrimaryButton* renewButton() const { return renew_; }

private:
    StyledText* headline_;
    StyledText* retention_;
    PrimaryButton* renew_;
};
