#pragma once

#include "theme/color_ref.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class SettingsRow;
class StyledText;

// One line of a bill: the label (with an optional note under it) and the amount at the right.
// A strong line is the total: a heavier label and a larger amount.
class CostLine : public QWidget {
    Q_OBJECT
public:
    CostLine(const QString& label, const std::optional<QString>& note, const QString& value,
             std::optional<ColorRef> valueColor = std::nullopt, bool strong = false, QWidget* parent = nullptr);

    QString label() const;
    QString note() const;   // "" without one
    QString value() const;
    bool strong() const { return strong_; }
    ColorRef valueColor() const { return valueColor_; }

private:
    bool strong_;
    ColorRef valueColor_;
    StyledText* label_;
    StyledText* note_ = nullptr;
    StyledText* value_;
};

// The wallet row under a bill that costs `dueCents`: the balance, and whether it covers the
// bill; pressing it adds money. Follows the wallet as it loads and changes.
class SpendRow : public QWidget {
    Q_OBJECT
public:
    struct Status {
        QString text;
        bool warning = false;
        bool operator==(const Status&) const = default;
    };
    static Status statusOf(std::optional<qint64> balanceCents, qint64 dueCents, bool canAddMoney);

    SpendRow(AppState& state, qint64 dueCents, QWidget* parent = nullptr);

    QString valueText() const { return value_; }   // "" while the balance is unknown
    const Status& status() const { return status_; }
    SettingsRow* row() const { return row_; }

private:
    void refresh();

    QPointer<AppState> state_;
    qint64 due_;
    QString value_;
    Status status_;
    SettingsRow* row_;
};

// A spec in the upgraded sheet: its name, the new value and, when it changed, the old one
// struck through.
class SpecJump : public QWidget {
    Q_OBJECT
public:
    SpecJump(const QString& label, const QString& value, const std::optional<QString>& previous, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    QString wasText() const { return was_; }   // "" when nothing changed

private:
    StyledText* label_;
    StyledText* value_;
    QString was_;
};

// "OUT OF STOCK" on a soft warning ground: a plan the phone's region does not sell.
class OutOfStockBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* text = "OUT OF STOCK";

    explicit OutOfStockBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
