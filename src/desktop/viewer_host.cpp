/*
 * Runs phone windows as child processes and talks with them in lines over their standard streams.
 * open() adopts the waiting spare or starts a process, registers a Child and sends the handoff;
 * after that the process's output goes through heard() to handleLine() or handleErrorLine(), while
 * arm() and expired() limit the silence before "ready". Callbacks look the child up again by its
 * process, since an earlier line or a listener may have removed it. Leaving the registry and
 * ending the process are separate steps: forget() does the first, terminate() or kill() the
 * second, and exited() then releases the process object.
 */
#include "desktop/viewer_host.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "desktop/link_line.h"
#include "desktop/viewer_handoff.h"
#include "records/api_account.h"
#include "storage/local_store.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/line_splitter.h"
#include "util/shared_completion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <qcoro/qcorofuture.h>

#include <algorithm>

// One registered window. The record can go before its process does, so code that runs later must
// not keep a pointer to it; it keeps the process and asks findProcess().
struct ViewerHost::Child {
    QString phoneId;
    QProcess* process = nullptr;   // the host's child object; deleted once the process ended
    std::unique_ptr<ClockTimer> watchdog;   // none once the window is ready
    // Each stream has its own splitter, so half a line on one is never joined to bytes from the
    // other.
    LineSplitter out;
    LineSplitter err;
    QList<QMetaObject::Connection> subscriptions;
    bool ready = false;
    bool spoke = false;   // wrote a JSON object, or anything on its standard error
    bool fromSpare = false;   // a spare handed this phone: another follows however it goes
    // A spare's window speaks only after its "taken": what comes before was written while it
    // waited (the host may read it only after the handoff).
    bool taken = true;
};

// The waiting process before it has a phone. It has no watchdog, as it may wait for as long as it
// is wanted; takeSpare() moves its parts into a Child.
struct ViewerHost::Spare {
    QProcess* process = nullptr;   // the host's child object, as a child's
    LineSplitter out;
    LineSplitter err;
    QList<QMetaObject::Connection> subscriptions;
};

namespace {

// The phone's id is also kept on the process object, so that the exit can be logged with it once
// the Child is gone.
const char phoneIdProperty[] = "phoneId";
const QString spareSwitch = QStringLiteral("--spare");
bool windowsSupported = false;
ViewerHost* processHost = nullptr;

void hostLog(const QString& text) { qInfo().noquote() << text; }

// Waits until the process has started or failed to: none, or what went wrong.
QCoro::Task<std::optional<QString>> startProcess(QProcess* process) {
    using Outcome = std::optional<QString>;
    // Shared by the three handlers and this coroutine, so it outlives whichever of them goes
    // first.
    auto outcome = std::make_shared<SharedCompletion<Outcome>>();
    QObject::connect(process, &QProcess::started, process, [outcome] { outcome->complete(Outcome()); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [outcome, process](QProcess::ProcessError) { outcome->complete(Outcome(process->errorString())); });
    // Connected without a context object, so it still runs while the process is being destroyed.
    // Without it a host that goes during the start would leave the caller waiting for good.
    QObject::connect(process, &QObject::destroyed, [outcome] { outcome->complete(Outcome(QStringLiteral("the host went away"))); });
    process->start();
    QFuture<Outcome> started = outcome->future();
    co_return co_await started;
}

QByteArray typeOnly(const QString& type) { return LinkLine::encode({{QStringLiteral("type"), type}}); }

}  // namespace

ViewerHost::ViewerHost(RozorOdiveApi& api, std::optional<bool> supported, ViewerLaunch launch, QObject* parent)
    : QObject(parent), api_(&api), supported_(supported), launch_(std::move(launch)) {}

ViewerHost::~ViewerHost() { dispose(); }

// The host is built with no fixed support value, so supported() keeps following
// setWindowsSupported even when that is called after this.
ViewerHost& ViewerHost::instance() {
    // Never destroyed: phone windows end by themselves when this process's end closes their input.
    if (!processHost) processHost = new ViewerHost(RozorOdiveApi::instance(), std::nullopt);
    return *processHost;
}

void ViewerHost::setWindowsSupported(bool supported) { windowsSupported = supported; }

// A value given to the constructor wins; the process-wide flag counts only when there was none.
bool ViewerHost::supported() const { return supported_.value_or(windowsSupported); }

QProcessEnvironment ViewerHost::childEnvironment(const QProcessEnvironment& environment) { return environment; }

// The result stays valid while other windows are added, because the vector holds pointers to the
// records; it ends when forget() or dispose() drops the child.
ViewerHost::Child* ViewerHost::find(const QString& phoneId) const {
    const auto found = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c->phoneId == phoneId; });
    return found == children_.end() ? nullptr : found->get();
}

// Compares addresses without touching the process. Null means the child was forgotten, and callers
// then drop the late output or timeout.
ViewerHost::Child* ViewerHost::findProcess(const QProcess* process) const {
    const auto found = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c->process == process; });
    return found == children_.end() ? nullptr : found->get();
}

// Answers true as soon as the handoff is written, not when the window shows its phone; isReady()
// and changed() tell of that.
QCoro::Task<bool> ViewerHost::open(QString phoneId, QString title) {
    if (!supported() || disposed_) co_return false;
    if (Child* child = find(phoneId)) {
        write(child->process, typeOnly(QStringLiteral("focus")));
        co_return true;
    }
    // Its process is being started: the window is on its way.
    if (starting_.contains(phoneId)) co_return true;
    // Checked before a spare is taken, so an open without a token does not use up the spare.
    const std::optional<QString> token = api_ && api_->authTokens() ? std::optional(api_->authTokens()->accessToken) : std::nullopt;
    if (!token || token->isEmpty()) {
        hostLog(QStringLiteral("viewer window: no access token to hand over"));
        co_return false;
    }

    // A spare, when one waits, has loaded what a window needs already; its title comes with
    // the handoff.
    std::unique_ptr<Child> record = takeSpare(phoneId);
    // Noted now, because record is filled in below for a newly started process too and is later
    // moved from.
    const bool spare = record != nullptr;
    // An open grants the spare a new allowance of one restart; see spareLost().
    spareLosses_ = 0;
    const QString program = programPath();
    QProcess* process = record ? record->process : nullptr;
    if (!record) {
        process = makeProcess(phoneId, {QStringLiteral("--viewer"), QStringLiteral("--title"), title});
        const QPointer guard(this);
        // The phone is listed before the wait, so a second open during the start answers true and
        // does not start another process.
        starting_.append(phoneId);
        const std::optional<QString> failure = co_await startProcess(process);
        // The host may have been destroyed during the wait; its members, and the process it owned,
        // must not be touched then.
        if (!guard) co_return false;
        starting_.removeOne(phoneId);
        // The host may also have been disposed while the process started. Such a process is ended
        // and never registered.
        if (failure || disposed_) {
            if (failure) hostLog(QStringLiteral("viewer window: could not start a second process: ") + *failure);
            terminate(process);
            process->deleteLater();
            co_return false;
        }
        record = std::make_unique<Child>();
        record->phoneId = phoneId;
        record->process = process;
    }
    markOpened();

    Child& child = *record;
    child.fromSpare = spare;
    // A process started for its phone has no waiting time behind it, so its lines count from the
    // first one.
    child.taken = !spare;
    child.watchdog.reset(Clock::current().createTimer());
    child.watchdog->setSingleShot(true);
    connect(child.watchdog.get(), &ClockTimer::timeout, this, [this, process] { expired(process); });
    // Registered before subscribing and arming, since both lead to callbacks that find the child
    // through the registry. Moving the pointer does not move the record, so the reference taken
    // above stays good.
    children_.push_back(std::move(record));
    hostLog(QStringLiteral("viewer window: started %1 for %2 from %3").arg(process->processId()).arg(phoneId, program));
    subscribe(child);
    // The exit is heard even after the child was forgotten: its code is logged, and the process
    // object goes.
    connect(process, &QProcess::finished, this, [this, process](int exitCode) { exited(process, exitCode); });
    arm(child);

    ViewerHandoff handoff;
    handoff.deviceId = phoneId;
    handoff.baseUrl = ApiConfig::baseUrl();
    handoff.accessToken = *token;
    handoff.theme = theme_;
    // This window is in the registry already, so with two others open it gets 3. The number can
    // repeat after a window closes.
    handoff.cascade = static_cast<int>(children_.size());
    if (spare) handoff.title = title;
    write(process, LinkLine::encode(handoff.toMembers()));
    emit changed();
    co_return true;
}

QString ViewerHost::programPath() const {
    return QFileInfo(launch_.program.isEmpty() ? QCoreApplication::applicationFilePath() : launch_.program).canonicalFilePath();
}

// The process is owned by the host and not started yet. The id given here is for logging; a spare
// carries "spare" until takeSpare() replaces it.
QProcess* ViewerHost::makeProcess(const QString& phoneId, const QStringList& arguments) {
    const QString program = programPath();
    auto* process = new QProcess(this);
    process->setProperty(phoneIdProperty, phoneId);
    process->setProgram(program);
    process->setArguments(launch_.leadingArguments + arguments);
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessEnvironment(childEnvironment(QProcessEnvironment::systemEnvironment()));
    return process;
}

QCoro::Task<> ViewerHost::keepSpare() {
    if (!supported() || disposed_ || spareWanted_) co_return;
    // Set before the wait, so a second call during the read returns at once. A closeAll()
    // meanwhile clears it, and scheduleSpare() below then does nothing.
    spareWanted_ = true;
    if (!openedBefore_) {
        const QPointer guard(this);
        const std::optional<QString> stored = co_await LocalStore::read(openedBeforeKey);
        if (!guard) co_return;
        // An open meanwhile has set it already.
        if (!openedBefore_) openedBefore_ = stored.has_value();
    }
    scheduleSpare();
}

// Does not look at openedBefore_: replenish() does so when the timer fires, so a first open within
// the delay still counts.
void ViewerHost::scheduleSpare() {
    if (disposed_ || !spareWanted_ || spare_) return;
    if (!spareTimer_) {
        spareTimer_.reset(Clock::current().createTimer());
        spareTimer_->setSingleShot(true);
        connect(spareTimer_.get(), &ClockTimer::timeout, this, &ViewerHost::replenish);
    }
    spareTimer_->start(spareDelay);
}

void ViewerHost::replenish() {
    // The conditions are checked again because things may have changed during the delay, and
    // because spareLost() comes here directly, without any delay.
    if (disposed_ || !spareWanted_ || !supported() || !openedBefore_.value_or(false) || spare_) return;
    detach(startSpare(), QStringLiteral("viewer window"));
}

QCoro::Task<> ViewerHost::startSpare() {
    QProcess* process = makeProcess(QStringLiteral("spare"), {QStringLiteral("--viewer"), spareSwitch});
    // Recorded before the start is awaited, so that replenish() sees a spare and does not start
    // another, and endSpare() can end one that is still starting.
    spare_ = std::make_unique<Spare>();
    spare_->process = process;
    spare_->subscriptions = {
        connect(process, &QProcess::readyReadStandardOutput, this, [this] { spareHeard(false); }),
        connect(process, &QProcess::readyReadStandardError, this, [this] { spareHeard(true); }),
        connect(process, &QProcess::finished, this, [this, process](int exitCode) {
            // Both streams are drained first, because spareLost() drops the record that holds the
            // splitters.
            spareHeard(false);
            spareHeard(true);
            const QString ending = process->exitStatus() == QProcess::CrashExit ? QStringLiteral("signal ") : QString();
            hostLog(QStringLiteral("viewer window: the spare process exited with %1%2").arg(ending).arg(exitCode));
            spareLost();
        }),
    };
    const QPointer guard(this);
    const std::optional<QString> failure = co_await startProcess(process);
    // During the wait the spare may have been lost, ended, handed to a phone or replaced. The
    // process pointer is only compared here, as its object may be gone.
    if (!guard || !spare_ || spare_->process != process) co_return;
    if (failure) {
        hostLog(QStringLiteral("viewer window: could not start a spare process: ") + *failure);
        // A process that fails to start emits no finished signal, so the loss is reported from
        // here.
        spareLost();
        co_return;
    }
    hostLog(QStringLiteral("viewer window: spare process %1 started").arg(process->processId()));
}

void ViewerHost::spareHeard(bool standardError) {
    if (!spare_) return;
    QProcess* process = spare_->process;
    const QByteArray bytes = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
    for (const QByteArray& line : (standardError ? spare_->err : spare_->out).feed(bytes)) spareSaid(standardError, LinkLine::decode(line));
}

void ViewerHost::spareSaid(bool standardError, const LinkLine::Read& read) {
    // Until its handoff a spare only logs.
    const QString prefix = QStringLiteral("viewer[spare] ");
    if (standardError) {
        hostLog(prefix + QStringLiteral("stderr: ") + read.text);
    } else if (read.kind != LinkLine::Read::Kind::object) {
        hostLog(prefix + read.text);
    } else if (read.object.value(QStringLiteral("type")).toString() == u"log") {
        hostLog(prefix + read.object.value(QStringLiteral("line")).toString());
    }
}

// Needs a recorded spare. The process is released with deleteLater because this can run inside its
// own finished signal.
void ViewerHost::spareLost() {
    QProcess* process = spare_->process;
    for (const auto& subscription : spare_->subscriptions) disconnect(subscription);
    spare_.reset();
    process->deleteLater();
    // The first loss since the last open starts a replacement at once; the second raises the count
    // to 2 and starts none. Without the limit, a spare that dies on start-up would be restarted
    // endlessly.
    if (++spareLosses_ <= 1) replenish();
}

void ViewerHost::endSpare() {
    if (spareTimer_) spareTimer_->stop();
    if (!spare_) return;
    QProcess* process = spare_->process;
    // Disconnected before the process is ended, so a wanted end is not counted as a loss and
    // brings no replacement.
    for (const auto& subscription : spare_->subscriptions) disconnect(subscription);
    spare_.reset();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // With the spare's handlers gone, the process object has to arrange its own deletion once it
    // has ended.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // One still starting may yet fail to, and then never finishes.
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    terminate(process);
}

std::unique_ptr<ViewerHost::Child> ViewerHost::takeSpare(const QString& phoneId) {
    // A spare that is still starting stays where it is, and open() starts a process of its own for
    // this phone.
    if (!spare_ || spare_->process->state() != QProcess::Running) return nullptr;
    // What it said while it waited is its own, up to its "taken" (some may still be on its way).
    spareHeard(false);
    spareHeard(true);
    auto child = std::make_unique<Child>();
    child->phoneId = phoneId;
    child->process = spare_->process;
    // The splitters move along with any half line in them, so a line cut by the handoff is still
    // put together whole.
    child->out = std::move(spare_->out);
    child->err = std::move(spare_->err);
    // This includes the spare's finished handler; open() connects the child's handlers before
    // control returns to the event loop, so no exit is missed in between.
    for (const auto& subscription : spare_->subscriptions) disconnect(subscription);
    spare_.reset();
    child->process->setProperty(phoneIdProperty, phoneId);
    return child;
}

void ViewerHost::markOpened() {
    if (openedBefore_.value_or(false)) return;
    // Set in memory first, so the next spare can follow this window without waiting for the store.
    openedBefore_ = true;
    detach(LocalStore::write(openedBeforeKey, QStringLiteral("true")), QStringLiteral("viewer window"));
}

void ViewerHost::subscribe(Child& child) {
    QProcess* process = child.process;
    // The finished signal is left out on purpose: forget() cuts these connections, and the exit
    // must still be heard after that.
    child.subscriptions = {
        connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { heard(process, false); }),
        connect(process, &QProcess::readyReadStandardError, this, [this, process] { heard(process, true); }),
    };
}

void ViewerHost::heard(QProcess* process, bool standardError) {
    Child* child = findProcess(process);
    if (!child) return;
    const QByteArray bytes = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
    // Feeding may give no line, when only part of one has come, or several at once. The list is a
    // copy, so it survives the child's removal in the loop.
    const QList<QByteArray> lines = (standardError ? child->err : child->out).feed(bytes);
    for (const QByteArray& line : lines) {
        // A line may end the child's registration (or the host's listeners may end the host).
        child = findProcess(process);
        if (!child) return;
        if (standardError) {
            handleErrorLine(*child, line);
        } else {
            handleLine(*child, line);
        }
    }
}

void ViewerHost::handleLine(Child& child, const QByteArray& line) {
    const LinkLine::Read read = LinkLine::decode(line);
    // Lines before "taken" are treated as the spare's: they are logged without marking the child
    // as having spoken or restarting its watchdog.
    if (!child.taken) {
        if (read.kind == LinkLine::Read::Kind::object && read.object.value(QStringLiteral("type")).toString() == u"taken") {
            child.taken = true;
        } else {
            spareSaid(false, read);
        }
        return;
    }
    // Only an object counts as speech on this stream; plain text restarts the watchdog but leaves
    // the shorter limit in force.
    if (read.kind == LinkLine::Read::Kind::object) child.spoke = true;
    arm(child);
    const QString prefix = QStringLiteral("viewer[") + child.phoneId + QStringLiteral("] ");
    // A blank line is no JSON either: every such line is shown, so nothing a child says is lost.
    if (read.kind == LinkLine::Read::Kind::notJson || read.kind == LinkLine::Read::Kind::blank) {
        hostLog(prefix + read.text);
        return;
    }
    if (read.kind != LinkLine::Read::Kind::object) return;
    const QJsonObject& message = read.object;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == u"log") {
        hostLog(prefix + message.value(QStringLiteral("line")).toString());
    } else if (type == u"failed") {
        const QJsonValue reason = message.value(QStringLiteral("reason"));
        // This destroys the child, so nothing after it may use the reference.
        failed(child, reason.isString() ? reason.toString() : QStringLiteral("it could not start"));
    } else if (type == u"ready") {
        // A repeated "ready" is ignored, so the next spare is scheduled and listeners are told
        // once per window.
        if (child.ready) return;
        child.ready = true;
        // From here on the window may stay silent for any length of time; arm() returns early for
        // it.
        child.watchdog.reset();
        hostLog(QStringLiteral("viewer window: ") + child.phoneId + QStringLiteral(" is up"));
        // The next spare, once this window shows its phone (before the stream's first picture).
        scheduleSpare();
        emit changed();
    } else if (type == u"need_token") {
        // Passes the process and a copy of the id, as the child may be forgotten before the token
        // is there.
        detach(answerToken(child.process, child.phoneId), QStringLiteral("viewer window"));
    }
}

void ViewerHost::handleErrorLine(Child& child, const QByteArray& line) {
    if (!child.taken) {
        spareSaid(true, LinkLine::decode(line));
        return;
    }
    // Any line on standard error counts as speech, whatever its form.
    child.spoke = true;
    arm(child);
    hostLog(QStringLiteral("viewer[") + child.phoneId + QStringLiteral("] stderr: ") + LinkLine::decode(line).text);
}

void ViewerHost::arm(Child& child) {
    if (child.ready || !child.watchdog) return;
    // The limit runs from the latest line. A child whose first object comes after 40 seconds has
    // another 150 from that moment, not the 5 left of the first 45.
    child.watchdog->start(child.spoke ? spokenLimit : silentLimit);
}

void ViewerHost::expired(QProcess* process) {
    Child* child = findProcess(process);
    if (!child || child->ready) return;
    const auto limit = child->spoke ? spokenLimit : silentLimit;
    hostLog(QStringLiteral("viewer window: %1 said nothing for %2s (spoke=%3); closing it")
             .arg(child->phoneId)
             .arg(limit.count())
             .arg(child->spoke ? QStringLiteral("true") : QStringLiteral("false")));
    // Copied, with the reason, before forget() destroys the record they come from.
    const QString phoneId = child->phoneId;
    const QString reason = child->spoke ? QStringLiteral("it started but never showed a picture") : QStringLiteral("it never started");
    // The process is killed, not asked to close, since it may no longer respond. Its finished
    // signal still reaches exited(), which logs the code and releases the object.
    process->kill();
    forget(phoneId);
    // Called last, when the phone is already out of the registry, so the callback may open it
    // again.
    if (onFailure) onFailure(phoneId, reason);
}

void ViewerHost::failed(Child& child, const QString& reason) {
    // A copy, because forget() destroys the child that holds the original.
    const QString phoneId = child.phoneId;
    hostLog(QStringLiteral("viewer window: ") + phoneId + QStringLiteral(" failed: ") + reason);
    child.process->kill();
    forget(phoneId);
    if (onFailure) onFailure(phoneId, reason);
}

void ViewerHost::exited(QProcess* process, int exitCode) {
    // A crashing child's last words may lack a line end: they are read before its exit is told.
    if (findProcess(process)) {
        heard(process, false);
        heard(process, true);
    }
    for (const bool standardError : {false, true}) {
        // Looked up for each stream, since the last line on standard output may be a "failed" that
        // removes the child before standard error's turn.
        Child* child = findProcess(process);
        if (!child) break;
        const std::optional<QByteArray> last = (standardError ? child->err : child->out).finish();
        if (!last) continue;
        if (standardError) {
            handleErrorLine(*child, *last);
        } else {
            handleLine(*child, *last);
        }
    }
    // A child ended by a signal reports the signal's number as its code.
    const QString ending = process->exitStatus() == QProcess::CrashExit ? QStringLiteral("signal ") : QString();
    hostLog(QStringLiteral("viewer window: %1 window exited with %2%3")
                .arg(process->property(phoneIdProperty).toString(), ending)
                .arg(exitCode));
    // The child may be gone already, after a failure or closeAll(); then only the process object
    // is left to release.
    if (Child* child = findProcess(process)) forget(child->phoneId);
    process->deleteLater();
}

// Both the host and the process may go while the account call is awaited, so each is held by a
// guarded pointer and checked afterwards.
QCoro::Task<> ViewerHost::answerToken(QPointer<QProcess> process, QString phoneId) {
    const QPointer guard(this);
    const QPointer<RozorOdiveApi> api = api_;
    if (api) {
        try {
            // Only for its side effect: the client renews a stale access token before the call.
            co_await api->account();
        } catch (...) {
            // The outcome does not matter: the answer is whatever token the client holds now.
        }
    }
    if (!guard || !process) co_return;
    const Child* child = find(phoneId);
    // The phone may have been closed and opened again meanwhile. An earlier process is not the
    // current one and gets a JSON null, as does a window when the client holds no token.
    const bool current = child && child->process == process;
    const QJsonValue token = current && api && api->authTokens() ? QJsonValue(api->authTokens()->accessToken) : QJsonValue();
    write(process, LinkLine::encode({{QStringLiteral("type"), QStringLiteral("token")}, {QStringLiteral("accessToken"), token}}));
}

bool ViewerHost::isReady(const QString& phoneId) const {
    const Child* child = find(phoneId);
    return child && child->ready;
}

QStringList ViewerHost::openDeviceIds() const {
    QStringList ids;
    for (const auto& child : children_) ids.append(child->phoneId);
    return ids;
}

void ViewerHost::broadcastTheme(const QString& theme) {
    // A window whose process is still starting is not in the registry and misses the broadcast; it
    // gets this value in its handoff, which is built after the start.
    theme_ = theme;
    const QByteArray line =
        LinkLine::encode({{QStringLiteral("type"), QStringLiteral("theme")}, {QStringLiteral("theme"), theme}});
    for (const auto& child : children_) write(child->process, line);
}

void ViewerHost::closeAll() {
    // The session ends: the spare goes, until the main window settles again.
    spareWanted_ = false;
    endSpare();
    // Works on a copy of the ids, because forget() changes the registry. Listeners of changed()
    // may remove a phone too, hence the fresh lookup.
    for (const QString& phoneId : openDeviceIds()) {
        if (const Child* child = find(phoneId)) terminate(child->process);
        forget(phoneId);
    }
}

void ViewerHost::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The callback and the listeners are dropped first, so nobody is called back while the windows
    // are being closed.
    onFailure = {};
    disconnect(this, &ViewerHost::changed, nullptr, nullptr);
    endSpare();
    for (const auto& child : children_) {
        for (const auto& subscription : child->subscriptions) disconnect(subscription);
        terminate(child->process);
    }
    children_.clear();
}

// An unknown id changes nothing and emits nothing. The caller ends the process, before or after
// this as it needs.
void ViewerHost::forget(const QString& phoneId) {
    const auto found = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c->phoneId == phoneId; });
    if (found == children_.end()) return;
    for (const auto& subscription : (*found)->subscriptions) disconnect(subscription);
    // A handed spare that never came up (failed, timed out, closed) still needs its successor.
    const bool replace = (*found)->fromSpare && !(*found)->ready;
    children_.erase(found);
    if (replace) scheduleSpare();
    emit changed();
}

void ViewerHost::write(QProcess* process, const QByteArray& line) {
    // A child whose input is gone simply does not receive it.
    if (!process || process->state() != QProcess::Running) return;
    process->write(line);
}

void ViewerHost::terminate(QProcess* process) {
    // Asks the process to end and does not wait; exited() hears of it later for a child.
    if (process && process->state() != QProcess::NotRunning) process->terminate();
}
