#pragma once

#include <QWidget>

// A 20 pixel choice mark: a filled accent circle with a check when selected, a thin ring
// otherwise.
class ChoiceRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 20;

    explicit ChoiceRing(bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
};
