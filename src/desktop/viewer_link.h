#pragma once

#include "desktop/link_line.h"
#include "desktop/viewer_handoff.h"
#include "util/line_splitter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class SharedCompletion;

// The phone window's end of the link to its main window: JSON lines in on standard input
// ("open", "token", "theme", "focus"), out on standard output ("log", "ready", "need_token",
// "failed").
//
// Standard input is read by a thread of its own that posts what it reads to the UI thread:
// Windows pipes give no readiness notification. The thread is detached and never joined, as it
// sits in a blocking read while the window closes; the process's exit ends it.
class ViewerLink : public QObject {
    Q_OBJECT
public:
    // Blocks until bytes arrive; 0 at end of input, below 0 when reading failed.
    using Reader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
    // Writes one whole line; the other end must see it at once.
    using Writer = std::function<void(const QByteArray& line)>;

    static constexpr std::chrono::seconds tokenWait{12};

    // Over this process's standard input and output, both in binary mode.
    explicit ViewerLink(QObject* parent = nullptr);
    ViewerLink(Reader read, Writer write, QObject* parent = nullptr);
    ~ViewerLink() override;

    // Starts reading (once); `onDone` runs when the input ends.
    void listen(std::function<void()> onDone);

    // Completes with the first "open" message. One whose members have the wrong kind spoils it:
    // then nothing completes (the window's wait for the handoff runs out).
    QCoro::Task<ViewerHandoff> handoff();

    void send(const LinkLine::Members& message);
    void log(const QString& line);
    // A fresh access token from the main window, or none when it has none or does not answer
    // within tokenWait.
    QCoro::Task<std::optional<QString>> requestToken();

signals:
    void tokenArrived(const std::optional<QString>& accessToken);
    void themeArrived(const QString& theme);
    void focusRequested();

private:
    struct Inbox;
    void receive(const QByteArray& bytes, bool ended);
    void dispatch(const QByteArray& line);

    Reader read_;
    Writer write_;
    std::shared_ptr<Inbox> inbox_;
    std::function<void()> onDone_;
    LineSplitter splitter_;
    bool listening_ = false;
    bool opened_ = false;
    std::unique_ptr<SharedCompletion<ViewerHandoff>> handoff_;
};
