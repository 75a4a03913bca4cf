#pragma once

#include "theme/surface_styles.h"

#include <QMargins>
#include <QWidget>

#include <optional>

class StyledText;

// An upper-cased overline heading a section, with an optional view at its end.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    // Without a padding, the style's.
    explicit SectionLabel(const QString& text, QWidget* trailing = nullptr, std::optional<QMargins> padding = {},
                          QWidget* parent = nullptr, const style::SectionLabel& st = style::SectionLabel::standard());

    QString shownText() const;

private:
    StyledText* text_;
};
