#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <glib-object.h>

// Hands work from GStreamer's threads to a QObject on the Qt thread. The target detaches in
// its destructor; from then on nothing more is posted, and what was posted but not yet run
// dies with the object. GStreamer callbacks hold the relay, never the target.
class GstRelay {
public:
    explicit GstRelay(QObject* target) : target_(target) {}

    // Runs `work(target)` on the target's thread, unless the target is gone by then.
    template <typename Target, typename Work>
    void post(Work work) {
        std::lock_guard lock(mutex_);
        if (!target_) return;
        auto* target = static_cast<Target*>(target_);
        QMetaObject::invokeMethod(target_, [target, work = std::move(work)]() mutable { work(target); }, Qt::QueuedConnection);
    }
    bool attached() {
        std::lock_guard lock(mutex_);
        return target_ != nullptr;
    }
    void detach() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

    // User data for g_signal_connect_data: a held reference, released with the handler.
    static gpointer hold(const std::shared_ptr<GstRelay>& relay) { return new std::shared_ptr<GstRelay>(relay); }
    static void release(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<GstRelay>*>(data); }
    static GstRelay& from(gpointer data) { return **static_cast<std::shared_ptr<GstRelay>*>(data); }

private:
    std::mutex mutex_;
    QObject* target_;
};
