#pragma once

#include "models/region.h"

#include <QWidget>

#include <optional>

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
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::optional<Region> region_;
    bool following_ = false;
    SignalBars* bars_;
    StyledText* text_;
};
