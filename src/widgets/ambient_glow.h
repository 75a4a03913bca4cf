#pragma once

#include "theme/surface_styles.h"

#include <QWidget>

// A soft round accent glow behind the welcome and sign-in screens; blind to the pointer.
class AmbientGlow : public QWidget {
    Q_OBJECT
public:
    explicit AmbientGlow(QWidget* parent = nullptr, const style::AmbientGlow& st = style::AmbientGlow::standard());
    QSize sizeHint() const override { return {st_.side, st_.side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::AmbientGlow& st_;
};
