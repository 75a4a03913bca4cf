#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/surface_styles.h"

#include <QWidget>

class AppIcon;
class StyledText;
struct IconSpec;

// A short fact with a small coloured icon before it, aligned to the top.
class FactLine : public QWidget {
    Q_OBJECT
public:
    FactLine(const QString& text, const IconSpec& icon, ColorRef color = &AppColors::online, QWidget* parent = nullptr,
             const style::FactLine& st = style::FactLine::standard());

    QString text() const;
    void setText(const QString& text);
    void setIcon(const IconSpec& icon, ColorRef color);

private:
    AppIcon* icon_;
    StyledText* text_;
};
