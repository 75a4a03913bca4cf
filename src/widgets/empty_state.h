#pragma once

#include "theme/surface_styles.h"

#include <QWidget>

#include <functional>

class PrimaryButton;

// A centred illustration, title, message and one action, for a list with nothing in it.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(QWidget* illustration, const QString& title, const QString& message, const QString& actionLabel,
               std::function<void()> action, QWidget* parent = nullptr,
               const style::EmptyState& st = style::EmptyState::standard());

    PrimaryButton* button() const { return button_; }

private:
    PrimaryButton* button_;
};
