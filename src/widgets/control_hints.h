#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class ClockTimer;
class QKeyEvent;

// Decides when the key hints show: once the Control key has been held down on its own for
// 350 ms, until the next key event of any other kind. One watcher per process, installed by
// the first hint that has something to show; every window's hints follow it.
//
// It watches as an application event filter and never accepts or consumes a key. A key event
// reaches such a filter once per widget as it climbs the parents, and the key layer consumes
// the presses of its bindings before filters installed earlier see them: so it acts on the
// ShortcutOverride sent before every press as well as on presses and releases, and counts each
// physical key event once.
class ControlHints : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds holdDelay{350};

    static ControlHints& instance();
    // Installs the watcher, once per process; it is never removed.
    static void ensure();
    static bool installed();
    static bool showing();

signals:
    void showingChanged(bool showing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlHints();
    ~ControlHints() override;

    enum class Kind { down, repeat, up };
    void onKey(Kind kind, int key);
    void setShowing(bool showing);
    void cancelHold();
    // Whether `event` is another delivery of a physical key event already counted.
    bool seenBefore(const QKeyEvent* event);

    bool installed_ = false;
    bool showing_ = false;
    std::unique_ptr<ClockTimer> hold_;
    // The last press counted through its ShortcutOverride, so its KeyPress (and any further
    // override for it) is not counted again.
    struct Press {
        int key = 0;
        quint32 scanCode = 0;
        int modifiers = 0;
        bool autoRepeat = false;
        bool operator==(const Press&) const = default;
    };
    std::optional<Press> counted_;
    struct Delivery {
        const void* event = nullptr;
        int type = 0;
        int key = 0;
        int modifiers = 0;
        bool autoRepeat = false;
        bool operator==(const Delivery&) const = default;
    };
    std::optional<Delivery> lastDelivery_;
};
