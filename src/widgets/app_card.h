#pragma once

#include "theme/color_ref.h"
#include "theme/surface_styles.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class Halo;

// The box most content sits on. Without a face or border colour it is flat: only its child,
// padded by half the padding's top and bottom. With either colour it is lit: a rim brighter
// along its top around a softly shaded face, raised cards casting the card shadow.
class AppCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QMargins padding;
        bool raised = false;
        qreal radius = 18;
        std::optional<ColorRef> face = {};
        std::optional<ColorRef> border = {};
    };

    AppCard(QWidget* child, Options options, QWidget* parent = nullptr, const style::Card& st = style::Card::standard());

    bool isLit() const { return options_.face || options_.border; }
    bool isRaised() const { return options_.raised; }
    QColor faceColor() const;
    QColor borderColor() const;
    QColor edgeColor() const;
    bool castsShadow() const { return isLit() && options_.raised; }
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const style::Card& st_;
    QWidget* child_;
    Options options_;
    QPointer<Halo> shadow_;
};
