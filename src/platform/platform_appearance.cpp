#include "platform/platform_appearance.h"

#include "platform/native_appearance.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The portal is asked once at start; a desktop that does not answer in this time is dark.
constexpr auto portalTimeout = 2000ms;

class SystemAppearance final : public PlatformAppearance, private QAbstractNativeEventFilter {
public:
    SystemAppearance() {
        apply(platform::readNativeAppearance());
        portal_ = platform::watchDesktopPortal([this](const platform::AppearanceReading& r) { apply(r); },
                                               portalTimeout);
        if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
    }
    ~SystemAppearance() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool isLight() const override { return reading_.light.value_or(false); }
    bool reducedMotion() const override { return reading_.reducedMotion.value_or(false); }
    qreal textScale() const override { return reading_.textScale.value_or(1.0); }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // Read once the message has been handled: the new value may not be written yet.
        if (platform::isAppearanceMessage(eventType.constData(), message))
            QMetaObject::invokeMethod(this, [this] { apply(platform::readNativeAppearance()); }, Qt::QueuedConnection);
        return false;
    }

    void apply(const platform::AppearanceReading& reading) {
        const bool wasLight = isLight();
        const bool wasReduced = reducedMotion();
        const qreal wasScale = textScale();
        if (reading.light) reading_.light = reading.light;
        if (reading.reducedMotion) reading_.reducedMotion = reading.reducedMotion;
        if (reading.textScale) reading_.textScale = reading.textScale;
        if (wasLight != isLight()) emit brightnessChanged();
        if (wasReduced != reducedMotion()) emit reducedMotionChanged();
        if (wasScale != textScale()) emit textScaleChanged();
    }

    platform::AppearanceReading reading_;
    std::unique_ptr<platform::AppearanceWatch> portal_;
};

struct State {
    std::unique_ptr<SystemAppearance> system;
    PlatformAppearance* installed = nullptr;
};

State& state() {
    static State value;
    return value;
}

}  // namespace

PlatformAppearance& PlatformAppearance::current() {
    State& s = state();
    if (s.installed) return *s.installed;
    if (!s.system) {
        s.system = std::make_unique<SystemAppearance>();
        // Its bus watchers must go while the application (and its bus connection) still
        // exists, not among the statics after it.
        if (QCoreApplication::instance()) qAddPostRoutine([] { state().system.reset(); });
    }
    return *s.system;
}

void PlatformAppearance::setCurrent(PlatformAppearance* source) { state().installed = source; }
