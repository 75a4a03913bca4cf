#pragma once

#include "theme/indicator_styles.h"

#include <QWidget>

// A round choice mark: a filled circle with a check when selected, a thin ring otherwise.
class ChoiceRing : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceRing(bool selected, QWidget* parent = nullptr, const style::ChoiceRing& st = style::ChoiceRing::standard());

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return {st_.side, st_.side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::ChoiceRing& st_;
    bool selected_;
};
