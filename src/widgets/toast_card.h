#pragma once

#include "theme/color_ref.h"
#include "theme/toast_style.h"

#include <QWidget>

#include <functional>
#include <optional>

class PressScale;
class QVariantAnimation;
class ScaleFadeEffect;
struct IconSpec;

// The toast's overlay entry: the card with its badge, message and optional action, 16 from the
// sides and 24 above the bottom of its overlay, with its shadow around it; over the view it is
// about, as wide as its words need up to the style's limit and centred. It slides and fades in
// once. When the platform cannot announce, it is the live region that screen readers read out
// (an alert named by the message).
class ToastCard : public QWidget {
    Q_OBJECT
public:
    ToastCard(const QString& message, ColorRef accent, const IconSpec& icon, const QString& actionLabel,
              std::function<void()> onAction, QWidget* overlay, const style::Toast& st = style::Toast::standard());

    QString message() const { return message_; }
    // The badge: its fill and the icon on it.
    ColorRef accent() const { return accent_; }
    const IconSpec& icon() const { return *icon_; }
    PressScale* action() const { return action_; }
    // The view the toast is about, in global coordinates (see ToastOptions::over).
    void setOver(std::function<QRect()> over);
    // Asks where the view is again and moves there.
    void refit() { place(); }
    // The card itself, in this widget's coordinates (the rest is shadow).
    QRect cardRect() const;
    bool isEntering() const;
    qreal slideOffset() const { return slide_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    std::optional<QRect> viewArea() const;
    int naturalWidth() const;
    int cardHeight(int cardWidth) const;
    QRectF messageRect() const;

    const style::Toast& st_;
    QString message_;
    ColorRef accent_;
    const IconSpec* icon_;
    PressScale* action_ = nullptr;
    std::function<QRect()> over_;
    int margin_;
    qreal slide_ = 0;
    ScaleFadeEffect* fade_ = nullptr;
    QVariantAnimation* entrance_ = nullptr;
    bool announced_ = false;
};

// Makes screen readers see a toast card as an alert named by its message. Idempotent.
void installToastCardAccessible();
