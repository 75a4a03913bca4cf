#pragma once

#include "theme/app_text_style.h"
#include "theme/info_tip_style.h"

#include <QWidget>

class InfoMark;
class QVBoxLayout;

// A label followed, the style's label gap on, by an InfoMark centred on the label's first line;
// only as wide as needed.
class InfoLabel : public QWidget {
    Q_OBJECT
public:
    InfoLabel(QWidget* label, const AppTextStyle& style, QWidget* parent = nullptr,
              const style::InfoTip& st = style::InfoTip::standard());

    InfoMark* mark() const { return mark_; }

    // How far the mark is pushed down: half of what the first line, at the current text
    // scale, is taller than the mark.
    static qreal markDrop(const AppTextStyle& style);

protected:
    bool event(QEvent* event) override;

private:
    void placeMark();

    InfoMark* mark_;
    AppTextStyle style_;
    QVBoxLayout* markColumn_;
};
