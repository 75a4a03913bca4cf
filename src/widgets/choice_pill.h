#pragma once

#include <QWidget>

#include <optional>

class SignalBars;
class Tween;

// A 40 pixel pill showing one choice: accent-tinted when selected, outlined otherwise, with
// optional signal bars before its label. Callers make it tappable.
class ChoicePill : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds lookDuration{120};
    static constexpr int height = 40;

    ChoicePill(bool selected, const QString& label, std::optional<int> signalBars = {}, bool dimmed = false,
               QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setDimmed(bool dimmed);
    QColor labelColor() const;
    SignalBars* signalBars() const { return bars_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool selected_;
    QString label_;
    bool dimmed_;
    SignalBars* bars_ = nullptr;
    Tween* look_;   // 0 = plain, 1 = selected
};
