#pragma once

#include "theme/app_text_style.h"

#include <QWidget>

#include <functional>

// A text painted in a style of the type scale. The style is fetched at every paint, so a
// palette switch re-colours it. One line cut with an ellipsis, or wrapped; wrapped by lines,
// each line sits at the style's line height (Qt's own wrapping takes none) and hard breaks stay.
class StyledText : public QWidget {
    Q_OBJECT
public:
    using Style = std::function<AppTextStyle()>;

    StyledText(const QString& text, Style style, bool wrap = false, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // The same text again changes nothing: no new layout, no repaint.
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);
    void setMaximumTextWidth(int width);
    // Wraps, laying the text out line by line at the style's line height.
    void setWrapByLines(bool on);
    // Wraps by lines, showing at most `count`: the last one shown carries the rest, cut with an
    // ellipsis.
    void setMaximumLines(int count);
    // A name the user chose may lose its end to an ellipsis; any other text is given room.
    void setElision(AppTextStyle::Elision elision);
    // The lines as laid out at `width` (wrapping by lines), before any limit.
    QStringList lines(int width) const;
    AppTextStyle textStyle() const { return style_(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Every paragraph fits `width` on one line by the style's measure.
    bool fitsUnwrapped(int width) const;
    // The lines to paint at `width`, held to the line limit.
    QStringList shownLines(int width) const;

    QString text_;
    Style style_;
    bool wrap_;
    bool byLines_ = false;
    int maxLines_ = 0;  // 0: no limit
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    AppTextStyle::Elision elision_ = AppTextStyle::Elision::unexpected;
    int maxWidth_ = QWIDGETSIZE_MAX;
};
