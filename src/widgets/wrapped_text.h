#pragma once

#include "theme/app_text_style.h"

#include <QWidget>

#include <functional>

// Text in a type-scale style, wrapped to the width it gets. The style is fetched on every
// paint, so its colour follows the palette.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(const QString& text, std::function<AppTextStyle()> style, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment align);
    // At most this wide (as much as it gets when unset).
    void setMaxTextWidth(qreal width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textBox(qreal width) const;

    QString text_;
    std::function<AppTextStyle()> style_;
    Qt::Alignment align_ = Qt::AlignLeft;
    qreal maxWidth_ = 0;
};
