/*
 * Declares a widget that takes its size and look from its text and a shared style.
 */
#pragma once

#include "theme/indicator_styles.h"

#include <QWidget>

// A small grey pill holding a short text.
class MetaPill : public QWidget {
    Q_OBJECT
public:
    explicit MetaPill(const QString& text, QWidget* parent = nullptr, const style::MetaPill& st = style::MetaPill::standard());

    QString text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Held by reference, so the style passed in must outlive the widget.
    const style::MetaPill& st_;
    QString text_;
};
