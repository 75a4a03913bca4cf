#pragma once

#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QMargins>

// A small inline link under a section, pointing at the matching help-centre article: the link
// icon and the label in the accent colour, at the start of the row, opened with openArticle.
class HelpLink : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal iconSize = 12;
    static constexpr int iconGap = 6;
    static constexpr qreal textSize = 12;
    static constexpr qreal pressFactor = 0.97;
    static constexpr qreal focusRadius = 6;

    HelpLink(const QString& label, const QString& url, QMargins insets = {}, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString url() const { return url_; }
    PressScale* target() const { return target_; }

private:
    QString label_;
    QString url_;
    PressScale* target_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
