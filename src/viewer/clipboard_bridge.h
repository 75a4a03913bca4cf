#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class ClockTimer;

// Why the phone's clipboard was asked for.
enum class ClipRead { baseline, copy, leaving };

// Brings text from the phone's clipboard to the computer's. The phone is asked once when the
// first picture arrives (to learn its text without copying it), when the user copies or cuts
// on the phone, and when the user leaves the phone (the window loses focus, the mouse leaves
// the picture). New text goes onto the computer's clipboard with a toast; text the user has
// just pasted into the phone is not echoed back unless a copy asked for it.
class ClipboardBridge : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds answerWait{4};
    static constexpr std::chrono::seconds retryPause{1};
    static constexpr std::chrono::seconds leavingGap{2};

    static inline const QString copiedText = QStringLiteral("Copied from the phone");
    static inline const QString nothingSelectedText = QStringLiteral("Select some text on the phone first");
    static inline const QString readRefusedText = QStringLiteral("Could not read the phone's clipboard. Try again.");
    static inline const QString writeFailedText = QStringLiteral("Could not copy to the clipboard");

    enum class Note { copied, nothingSelected, readRefused, writeFailed };

    struct Hooks {
        std::function<bool()> linked;   // a gateway link exists
        std::function<void()> ask;      // sends "clipboard_get" on it
        // Puts the text on the computer's clipboard; the error when it did not take it.
        std::function<std::optional<QString>(const QString& text)> write;
        std::function<void(Note note, const QString& text)> tell;   // a toast
    };

    ClipboardBridge(Clock& clock, Hooks hooks, QObject* parent = nullptr);

    // On with the first picture of an attempt; off with every retry, which forgets the read
    // under way and what is outstanding. What the phone last said, and the pasted lines, stay.
    void setOn(bool on);
    bool isOn() const { return on_; }
    // Final: nothing more is asked, answered or told.
    void stop();

    void read(ClipRead kind);
    // At most once per 2 s.
    void readOnLeaving();
    void answer(const QString& text);
    void refused(const QString& reason);

    // The lines of the text last pasted into the phone.
    void setPasted(QSet<QString> lines) { pasted_ = std::move(lines); }

    std::optional<ClipRead> pending() const { return pending_; }
    int outstanding() const { return outstanding_; }
    const std::optional<QString>& lastPhoneText() const { return lastPhoneText_; }

private:
    void waitForAnswer();
    void toHost(const QString& text, bool fromCopy, const std::optional<QString>& previous);
    ClockTimer* timer(void (ClipboardBridge::*fired)());
    void waitExpired();
    void retryFired();

    Clock& clock_;
    Hooks hooks_;
    bool on_ = false;
    bool stopped_ = false;
    std::optional<ClipRead> pending_;
    int outstanding_ = 0;
    bool retried_ = false;
    std::optional<QString> lastPhoneText_;
    QSet<QString> pasted_;
    std::optional<qint64> lastLeavingMs_;
    ClockTimer* wait_ = nullptr;
    ClockTimer* retry_ = nullptr;
};
