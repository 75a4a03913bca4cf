#include "viewer/clipboard_bridge.h"

#include "util/clock.h"

#include <QDebug>

namespace {

void logLine(const QString& text) { qInfo().noquote() << QStringLiteral("viewer[clipboard]: ") + text; }

}  // namespace

ClipboardBridge::ClipboardBridge(Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent), clock_(clock), hooks_(std::move(hooks)) {
    wait_ = timer(&ClipboardBridge::waitExpired);
    retry_ = timer(&ClipboardBridge::retryFired);
}

ClockTimer* ClipboardBridge::timer(void (ClipboardBridge::*fired)()) {
    ClockTimer* made = clock_.createTimer(this);
    made->setSingleShot(true);
    connect(made, &ClockTimer::timeout, this, fired);
    return made;
}

void ClipboardBridge::setOn(bool on) {
    on_ = on && !stopped_;
    if (on_) return;
    pending_.reset();
    outstanding_ = 0;
    wait_->stop();
    retry_->stop();
}

void ClipboardBridge::stop() {
    setOn(false);
    stopped_ = true;
}

void ClipboardBridge::read(ClipRead kind) {
    if (!on_ || !hooks_.linked()) return;
    // A copy always asks again; anything else waits for the read under way.
    if (pending_ && kind != ClipRead::copy) return;
    pending_ = kind;
    retried_ = false;
    retry_->stop();
    ++outstanding_;
    hooks_.ask();
    waitForAnswer();
}

void ClipboardBridge::readOnLeaving() {
    if (!on_) return;
    const qint64 now = clock_.nowMs();
    if (lastLeavingMs_ && now - *lastLeavingMs_ < std::chrono::milliseconds(leavingGap).count()) return;
    lastLeavingMs_ = now;
    read(ClipRead::leaving);
}

void ClipboardBridge::waitForAnswer() {
    wait_->stop();
    wait_->start(answerWait);
}

// An unanswered request is forgotten, silently.
void ClipboardBridge::waitExpired() {
    pending_.reset();
    outstanding_ = 0;
}

void ClipboardBridge::answer(const QString& text) {
    if (stopped_) return;
    if (outstanding_ > 0) --outstanding_;
    const int remaining = outstanding_;
    // With another request still out, this answers an earlier one: a read on leaving.
    const std::optional<ClipRead> kind = remaining > 0 ? std::optional(ClipRead::leaving) : pending_;
    if (remaining == 0) {
        pending_.reset();
        wait_->stop();
        retry_->stop();
    }
    const std::optional<QString> previous = std::exchange(lastPhoneText_, text);
    const bool fromCopy = kind == ClipRead::copy;
    // The baseline, and the first text ever heard unless a copy asked, only become the known state.
    if (kind == ClipRead::baseline || (!previous && !fromCopy)) return;
    if (!text.isEmpty()) {
        const bool same = previous == text;
        if (!(same && fromCopy)) {
            if (same) return;
            if (!fromCopy && pasted_.contains(text)) return;
            toHost(text, fromCopy, previous);
            return;
        }
    }
    if (fromCopy) hooks_.tell(Note::nothingSelected, nothingSelectedText);
}

void ClipboardBridge::refused(const QString& reason) {
    logLine(QStringLiteral("read refused (") + reason + u')');
    if (outstanding_ > 0) --outstanding_;
    if (stopped_ || !pending_ || outstanding_ > 0) return;
    if (retried_) {
        const ClipRead was = *std::exchange(pending_, std::nullopt);
        wait_->stop();
        if (was == ClipRead::copy) hooks_.tell(Note::readRefused, readRefusedText);
        return;
    }
    retried_ = true;
    waitForAnswer();
    retry_->stop();
    retry_->start(retryPause);
}

// Repeats the refused read once, unless another read took its place meanwhile.
void ClipboardBridge::retryFired() {
    if (stopped_ || !pending_) return;
    ++outstanding_;
    if (hooks_.linked()) hooks_.ask();
    waitForAnswer();
}

void ClipboardBridge::toHost(const QString& text, bool fromCopy, const std::optional<QString>& previous) {
    if (const auto error = hooks_.write(text)) {
        logLine(QStringLiteral("could not write this clipboard (") + *error + u')');
        // A later answer with the same text then counts as new again.
        if (lastPhoneText_ == text) lastPhoneText_ = previous;
        if (fromCopy && !stopped_) hooks_.tell(Note::writeFailed, writeFailedText);
        return;
    }
    if (!stopped_) hooks_.tell(Note::copied, copiedText);
}
