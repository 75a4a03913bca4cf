#include "widgets/control_hints.h"

#include "util/clock.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

bool isControlKey(int key) { return key == Qt::Key_Control; }

}  // namespace

ControlHints::ControlHints() : QObject(qApp) {
    // Keys held while the application loses the keyboard never come back as releases.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            cancelHold();
            setShowing(false);
            // A press counted through its override may never be delivered: the next one must
            // not be taken for it.
            counted_.reset();
            lastDelivery_.reset();
        }
    });
}

ControlHints::~ControlHints() = default;

ControlHints& ControlHints::instance() {
    static ControlHints* hints = new ControlHints;
    return *hints;
}

void ControlHints::ensure() {
    ControlHints& hints = instance();
    if (hints.installed_) return;
    hints.installed_ = true;
    qApp->installEventFilter(&hints);
}

bool ControlHints::installed() { return instance().installed_; }

bool ControlHints::showing() { return instance().showing_; }

bool ControlHints::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (seenBefore(key)) return false;
    if (type == QEvent::KeyRelease)
        // X11 repeats a held key as release and press pairs, both marked as repeats.
        onKey(key->isAutoRepeat() ? Kind::repeat : Kind::up, key->key());
    else
        onKey(key->isAutoRepeat() ? Kind::repeat : Kind::down, key->key());
    return false;
}

bool ControlHints::seenBefore(const QKeyEvent* event) {
    // One event object climbs from the window to the focused widget and on through its
    // parents: later deliveries of it are the same physical event.
    const Delivery delivery{event, event->type(), event->key(), int(event->modifiers()), event->isAutoRepeat()};
    if (lastDelivery_ == delivery) return true;
    lastDelivery_ = delivery;
    if (event->type() == QEvent::KeyRelease) {
        counted_.reset();
        return false;
    }
    const Press press{event->key(), event->nativeScanCode(), int(event->modifiers()), event->isAutoRepeat()};
    if (counted_ == press) {
        // The press after its override, or a further override for it (the key layer asks too).
        if (event->type() == QEvent::KeyPress) counted_.reset();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride)
        counted_ = press;
    else
        counted_.reset();
    return false;
}

void ControlHints::onKey(Kind kind, int key) {
    if (isControlKey(key) && kind == Kind::repeat) return;
    cancelHold();
    if (isControlKey(key) && kind == Kind::down) {
        hold_.reset(Clock::current().createTimer());
        hold_->setSingleShot(true);
        connect(hold_.get(), &ClockTimer::timeout, this, [this] { setShowing(true); });
        hold_->start(holdDelay);
        return;
    }
    setShowing(false);
}

void ControlHints::cancelHold() {
    // Later: the timer may be the one whose timeout runs us.
    if (!hold_) return;
    hold_->stop();
    hold_.release()->deleteLater();
}

void ControlHints::setShowing(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    emit showingChanged(showing_);
}
