#pragma once

#include "theme/app_text_style.h"
#include "theme/surface_styles.h"

#include <QWidget>

#include <functional>
#include <optional>

class BackChip;
class StyledText;

// A screen's heading: an optional back chip, the title with an optional subtitle under it and
// an optional view at the end. Title and subtitle change in place.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        std::function<void()> onBack;
        QWidget* trailing = nullptr;
        std::optional<AppTextStyle> titleStyle;   // AppText::titleXs by default
    };

    explicit ScreenHeader(Options options, QWidget* parent = nullptr,
                          const style::ScreenHeader& st = style::ScreenHeader::standard());

    BackChip* backChip() const { return back_; }
    QString title() const;
    void setTitle(const QString& title);
    QString subtitle() const;
    // An empty subtitle hides its line and the gap above it.
    void setSubtitle(const QString& subtitle);

private:
    BackChip* back_ = nullptr;
    StyledText* title_;
    StyledText* subtitle_;
};
