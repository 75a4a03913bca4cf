#pragma once

#include "theme/indicator_styles.h"

#include <QWidget>

#include <optional>

struct AppTextStyle;
class QVariantAnimation;
struct RozorOdive;

// The set-up state of a phone being built: "Setting up · 37%" over a thin bar filled to the
// percentage, or "Setting up…" over a segment sliding end to end while the percentage is not
// known yet. Announced as one label.
class SettingUpLine : public QWidget {
    Q_OBJECT
public:
    explicit SettingUpLine(const RozorOdive& phone, QWidget* parent = nullptr,
                           const style::SettingUpLine& st = style::SettingUpLine::standard());

    void setPhone(const RozorOdive& phone);
    std::optional<int> percent() const { return percent_; }

    // The visible text, for callers that show it elsewhere.
    static QString words(const RozorOdive& phone);
    static QString spoken(std::optional<int> percent);

    // The accent bar's extent along the track, as fractions of its width.
    std::pair<qreal, qreal> barSpan() const;
    bool isSliding() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    AppTextStyle lineStyle() const;

    const style::SettingUpLine& st_;
    std::optional<int> percent_;
    QVariantAnimation* slider_;
};
