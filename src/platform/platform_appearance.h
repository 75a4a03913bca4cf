#pragma once

#include <QObject>

// The platform's brightness and its reduced-motion wish, followed while the program runs. The
// system's own source is created on first use; tests install one they drive.
class PlatformAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Light only when the platform says so; unknown counts as dark.
    virtual bool isLight() const = 0;
    virtual bool reducedMotion() const = 0;
    // The platform's text scale factor (1 = unscaled), unclamped.
    virtual qreal textScale() const { return 1; }

    static PlatformAppearance& current();
    // Installs `source` for the whole process; null restores the system's.
    static void setCurrent(PlatformAppearance* source);

signals:
    void brightnessChanged();
    void reducedMotionChanged();
    void textScaleChanged();
};
