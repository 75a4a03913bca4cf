#pragma once

#include "models/rozor_odive.h"
#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppIcon;
class AppIconButton;
class Halo;
class QHBoxLayout;
class QVBoxLayout;
class QPainter;
class StyledText;
class Tween;

// What a phone in the renewals panel needs, most urgent first.
enum class RenewalNeed { stopped, act, topUp, none };

// The ring of a countdown: the track as a full circle, and from the top, clockwise over
// `progress` of the turn, an arc that brightens from the tone at 45 % to the tone.
struct RingPainter {
    qreal progress = 0;   // 0..1
    QColor tone;
    QColor track;

    void paint(QPainter& painter, const QRectF& box) const;
};

// How much paid time (or, once expired, kept data) a phone has left, as a ring and a short
// value such as "3 days", "5h left" or "2d left".
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    struct Reading {
        qreal fraction = 0;   // 0..1
        QString value;
        QString unit;
        bool operator==(const Reading&) const = default;
    };

    static constexpr int defaultSize = 52;
    static constexpr qreal bigValuePx = 16;
    static constexpr qreal smallValuePx = 13;
    static constexpr std::chrono::milliseconds fillDuration{900};

    CountdownRing(const RozorOdive& phone, ColorRef tone, int size = defaultSize, QWidget* parent = nullptr);

    // The reading of `phone` at `now`.
    static Reading reading(const RozorOdive& phone, const QDateTime& now);
    // Values of up to two characters are drawn larger.
    static qreal valuePx(const QString& value);

    // The panel's rebuild: a new reading moves the ring from where it is.
    void setPhone(const RozorOdive& phone, ColorRef tone);
    const Reading& shownReading() const { return reading_; }
    // How far the arc reaches now, part way through its animation included.
    qreal shownFraction() const;
    ColorRef tone() const { return tone_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshLabel();

    Reading reading_;
    ColorRef tone_;
    int size_;
    Tween* fill_;
    bool shownOnce_ = false;
};

// A pill button filled with its tone: "Renew", "Top up".
class RenewalPill : public PressScale {
    Q_OBJECT
public:
    static constexpr int height = 32;

    RenewalPill(const QString& label, ColorRef tone, Action action, QWidget* parent = nullptr);
    QString label() const { return label_; }
    ColorRef tone() const { return tone_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    QString faceText() const override { return label_; }
    void showEvent(QShowEvent* event) override;

private:
    void ensureShadow();

    QString label_;
    ColorRef tone_;
    QPointer<Halo> shadow_;
};

// One phone in the renewals panel: its countdown, name, dates and what covers the next
// renewal, the pill that acts on its need and a button that hides it. Pressing the row opens
// the phone.
class RenewalRow : public PressScale {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void(qint64 shortfallCents)> topUp;   // none: the panel offers no top-up
        std::function<void(QWidget* context)> dismiss;       // the menu opens at the context
    };

    // `balanceCents` is none when the wallet is not offered or not read yet.
    RenewalRow(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents, std::optional<qint64> balanceCents,
               Actions actions, QWidget* parent = nullptr);

    static ColorRef toneOf(RenewalNeed need);
    // "Renews Mar 7 · $9.99", "Ends …", "Data kept until …", "Its data has been removed"; a
    // date's words never part at a line break.
    static QString datesOf(const RozorOdive& phone);
    // The status line: none, "Auto-renew off", "Balance covers it" or "<amount> short".
    struct Status {
        QString text;
        ColorRef color;
        bool alert = false;   // the alert icon, else the check icon
        bool operator==(const Status&) const = default;
    };
    static std::optional<Status> statusOf(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents,
                                          std::optional<qint64> balanceCents);

    // The panel's rebuild with what it now knows of the phone: texts, status and pill follow,
    // and the ring moves on from where it is instead of filling again. False when the row shows
    // all of it already, and so was left alone (no layout, no paint).
    bool setPhone(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents, std::optional<qint64> balanceCents);

    // Taller in a narrow column, where the date line wraps.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    RenewalNeed need() const { return need_; }
    CountdownRing* ring() const { return ring_; }
    QString nameText() const;
    QString datesText() const;
    QString statusText() const;   // "" without a status line
    RenewalPill* pill() const { return pill_; }   // null without one
    AppIconButton* dismissButton() const { return dismiss_; }

private:
    void placePill(RenewalNeed need, qint64 shortfallCents);

    // What the row shows besides the ring's drawing.
    struct Face {
        RenewalNeed need;
        QString name;
        QString dates;
        std::optional<Status> status;
        qint64 shortfallCents;
        QString ringLabel;
        bool operator==(const Face&) const = default;
    };

    Actions actions_;
    RenewalNeed need_;
    QHBoxLayout* line_;
    QVBoxLayout* texts_;
    CountdownRing* ring_;
    StyledText* name_;
    StyledText* dates_;
    QWidget* statusRow_;
    StyledText* status_;
    AppIcon* statusIcon_;
    ColorRef statusColor_;
    RenewalPill* pill_ = nullptr;
    qint64 pillShortfall_ = 0;
    AppIconButton* dismiss_;
    std::optional<Face> face_;
};
