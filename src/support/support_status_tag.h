#pragma once

#include "models/support_choices.h"

#include <QColor>
#include <QWidget>

// A conversation's status as a pill: the label in semibold type on a faint wash of its tone.
class SupportStatusTag : public QWidget {
    Q_OBJECT
public:
    explicit SupportStatusTag(SupportStatus status, QWidget* parent = nullptr);

    void setStatus(SupportStatus status);
    SupportStatus status() const { return status_; }
    static QColor toneOf(SupportStatus status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SupportStatus status_;
};
