#pragma once

#include <QWidget>

// A drawn Android home screen (lock clock, app grid, dock) for the viewer to show when it has
// nothing to stream and no picture. It fills the space it is given and looks the same in both
// palettes.
class MockAndroidHome : public QWidget {
    Q_OBJECT
public:
    static inline const QString clockText = QStringLiteral("21:42");
    static inline const QString dateText = QStringLiteral("Thursday, August 13");

    explicit MockAndroidHome(QWidget* parent = nullptr);

    // Where the six app places of the grid go in a screen this wide: four, then two at the left.
    static QList<QRectF> appPlaces(qreal width);

    QSize sizeHint() const override { return {270, 600}; }
    // Below 1 the screen is dimmed over black, as a faded video picture is.
    void setOpacity(qreal opacity);
    qreal opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal opacity_ = 1;
};
