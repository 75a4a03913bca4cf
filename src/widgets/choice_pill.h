#pragma once

#include "theme/indicator_styles.h"

#include <QWidget>

#include <optional>

class SignalBars;
class Tween;

// A pill showing one choice: tinted when selected, outlined otherwise, with optional signal
// bars before its label. Callers make it tappable.
class ChoicePill : public QWidget {
    Q_OBJECT
public:
    ChoicePill(bool selected, const QString& label, std::optional<int> signalBars = {}, bool dimmed = false,
               QWidget* parent = nullptr, const style::ChoicePill& st = style::ChoicePill::standard());

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setDimmed(bool dimmed);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    QColor labelColor() const;
    SignalBars* signalBars() const { return bars_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const style::ChoicePill& st_;
    bool selected_;
    QString label_;
    bool dimmed_;
    SignalBars* bars_ = nullptr;
    Tween* look_;   // 0 = plain, 1 = selected
};
