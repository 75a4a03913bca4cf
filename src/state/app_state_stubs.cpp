/*
 * Answers a group of AppState's loads and session hooks without a request or a wait. Most bodies
 * leave a trace by appending their own name to stubCalls_ in call order; loadRelease raises a
 * counter instead, and resetSessionAreas also drops the session's devices. QCoro tasks start when
 * called, so the trace is there before the returned task is awaited.
 */
#include "state/app_state.h"

#include "api/rozorodive_api.h"

QCoro::Task<> AppState::loadRelease() {
    ++releaseLoads_;
    co_return;
}

// The co_return is what makes this body a coroutine, so an awaiting caller gets a task that is
// already finished.
QCoro::Task<> AppState::loadWallet() { co_return; }

QCoro::Task<> AppState::loadNotifications() {
    stubCalls_.append(QStringLiteral("loadNotifications"));
    co_return;
}

QCoro::Task<> AppState::loadInvitations() {
    stubCalls_.append(QStringLiteral("loadInvitations"));
    co_return;
}

QCoro::Task<> AppState::loadOwnershipOffers() {
    stubCalls_.append(QStringLiteral("loadOwnershipOffers"));
    co_return;
}

QCoro::Task<> AppState::loadSupportTickets() {
    stubCalls_.append(QStringLiteral("loadSupportTickets"));
    co_return;
}

// The flag is ignored: calls with true and with false leave the same entry.
QCoro::Task<> AppState::loadIncidents(bool) {
    stubCalls_.append(QStringLiteral("loadIncidents"));
    co_return;
}

QCoro::Task<> AppState::loadSavedProxies() {
    stubCalls_.append(QStringLiteral("loadSavedProxies"));
    co_return;
}

QCoro::Task<> AppState::ensurePreferences() {
    stubCalls_.append(QStringLiteral("ensurePreferences"));
    co_return;
}

QCoro::Task<> AppState::loadPaymentOptions() {
    stubCalls_.append(QStringLiteral("loadPaymentOptions"));
    co_return;
}

QCoro::Task<> AppState::startPlayBilling() {
    stubCalls_.append(QStringLiteral("startPlayBilling"));
    co_return;
}

void AppState::resolvePush(const QJsonObject&) { stubCalls_.append(QStringLiteral("resolvePush")); }

void AppState::closeViewers() { stubCalls_.append(QStringLiteral("closeViewers")); }

// Each area empties its session's lists and caches and resets its settings here.
void AppState::resetSessionAreas() {
    stubCalls_.append(QStringLiteral("resetSessionAreas"));
    dropSessionDevices();
}

void AppState::forgetUnreadCount() { stubCalls_.append(QStringLiteral("forgetUnreadCount")); }
