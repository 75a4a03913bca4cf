#pragma once

#include "models/region.h"
#include "theme/app_text_style.h"
#include "theme/color_ref.h"

#include <QWidget>

#include <optional>

class QSpacerItem;
class SignalBars;
class StyledText;

// The latency of one region as signal bars and milliseconds, following the state's
// measurements. Without a region it shows nothing and takes no space.
class RegionPing : public QWidget {
    Q_OBJECT
public:
    static constexpr int barsGap = 6;

    explicit RegionPing(std::optional<Region> region, QWidget* parent = nullptr);

    void setRegion(std::optional<Region> region);
    const std::optional<Region>& region() const { return region_; }
    // The text shown: "…", "No answer" or "<n> ms"; empty without a region.
    QString text() const;
    int litBars() const;

protected:

private:
    void refresh();
    void showGap(bool shown);
    AppTextStyle textStyle() const;

    std::optional<Region> region_;
    bool following_ = false;
    // Read by the text's style, so set before it is made.
    enum class Look { waiting, silent, measured };
    Look look_ = Look::waiting;
    ColorRef color_ = QColor();
    SignalBars* bars_;
    StyledText* text_;
    QSpacerItem* gap_ = nullptr;
};
