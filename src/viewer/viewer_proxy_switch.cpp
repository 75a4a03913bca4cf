/*
 * Reads a phone's proxy and turns it on or off from the viewer. toggle() makes sure the state has
 * been read, then chooses turnOff, turnOn or resume by what proxy_ holds, and each of them stores
 * the outcome there. busy_ and reading_ keep taps and reads from overlapping, and notify() tells
 * listeners after each change. The methods are coroutines that can outlive this object, the app
 * state or the widget, so QPointers are tested again after a wait before members are used.
 */
#include "viewer/viewer_proxy_switch.h"

#include "api/api_exception.h"
#include "phones/device_proxy_screen.h"
#include "phones/proxy_announce.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "viewer/proxy_pick_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"

#include <QWidget>

#include <exception>

ViewerProxySwitch::ViewerProxySwitch(AppState& app, QString phoneId, QObject* parent)
    : QObject(parent), app_(&app), phoneId_(std::move(phoneId)) {}

// Takes its argument by value, so the caller's proxy stays as it was.
DeviceProxy ViewerProxySwitch::with(DeviceProxy proxy, bool on) {
    proxy.enabled = on;
    return proxy;
}

void ViewerProxySwitch::notify() {
    if (!disposed_) emit changed();
}

void ViewerProxySwitch::dispose() {
    disposed_ = true;
    // Drops the listeners at once, while disposed_ silences coroutines that are still under way.
    disconnect(this, &ViewerProxySwitch::changed, nullptr, nullptr);
}

QCoro::Task<> ViewerProxySwitch::refresh() {
    // The guards live here and not in read(), because toggle() and openPage() call read()
    // directly, the latter while busy_ is set.
    if (reading_ || busy_ || disposed_) co_return;
    co_await read();
}

// Loads the proxy into proxy_. An empty result still counts as loaded and means the phone has
// none. After a failed API call loaded_ keeps its earlier value, and a missing route marks the
// feature unsupported.
QCoro::Task<> ViewerProxySwitch::read() {
    QPointer self(this);
    if (!app_) co_return;
    reading_ = true;
    notify();
    try {
        std::optional<DeviceProxy> proxy = co_await app_->proxies().loadProxy(phoneId_);
        if (!self) co_return;
        proxy_ = std::move(proxy);
        loaded_ = true;
    } catch (const ApiException& error) {
        if (!self) co_return;
        if (error.isRouteMissing()) unsupported_ = true;
    } catch (...) {
        if (!self) throw;
        // Cleared before rethrowing, since a reading_ left set would make each later refresh()
        // return at once.
        reading_ = false;
        notify();
        throw;
    }
    reading_ = false;
    notify();
}

QCoro::Task<> ViewerProxySwitch::toggle(QWidget* contextWidget, BeforePage beforePage) {
    QPointer self(this);
    // Taken before the first wait, as the raw pointer may dangle after it.
    const QPointer<QWidget> context(contextWidget);
    if (busy_ || unsupported_ || disposed_ || !app_) co_return;
    if (!loaded_) {
        if (reading_) co_return;
        co_await read();
        // Everything is tested again because the read took time: it may have failed, or the
        // widget, this object or the idle state may be gone.
        if (!self || !loaded_ || !context || disposed_ || busy_) co_return;
    }
    busy_ = true;
    notify();
    try {
        // Three cases: an enabled proxy is turned off, no proxy at all leads to turnOn, and a
        // proxy that is present but disabled is resumed.
        if (proxy_ && proxy_->enabled) {
            co_await turnOff(context);
        } else if (!proxy_) {
            co_await turnOn(context, std::move(beforePage));
        } else {
            co_await resume(context);
        }
    } catch (const ApiException&) {
        // API failures from all three paths end here as a toast and then fall through to clear
        // busy_; other exceptions clear it and go on to the caller.
        if (context) Toast::show(context, userMessage(std::current_exception()), ToastOptions::warning());
    } catch (...) {
        if (self) {
            busy_ = false;
            notify();
        }
        throw;
    }
    if (!self) co_return;
    busy_ = false;
    notify();
}

// Tries the remembered proxy first, then the list of saved ones, then the set-up page. The app
// pointer and the id are copied so that they do not depend on this object across the waits.
QCoro::Task<> ViewerProxySwitch::turnOn(QPointer<QWidget> context, BeforePage beforePage) {
    QPointer self(this);
    const QPointer<AppState> app = app_;
    const QString id = phoneId_;
    const std::optional<RememberedProxy> remembered = co_await app->proxies().rememberedProxy(id);
    if (!context || !self || !app) co_return;

    // Remembered by its own host and port, not as an entry of the saved list. Without a password
    // it can be sent again as it is.
    if (remembered && !remembered->proxyId) {
        // The password was never remembered: the page asks for it again.
        if (remembered->hasPassword) {
            co_await openPage(context, std::move(beforePage), remembered);
            co_return;
        }
        const ProxySaveResult result = co_await app->proxies().saveProxy(id, remembered->bypass, remembered->host, remembered->port,
                                                                         remembered->scheme, remembered->username);
        if (!self) co_return;
        proxy_ = result.proxy;
        if (context) announceProxySaved(context, result);
        co_return;
    }

    if (remembered) {
        const ProxiesArea& proxies = app->proxies();
        // The attempt is skipped only when a fully loaded list lacks the entry. While the list is
        // unknown or loading, the server's answer decides.
        const bool worthTrying = proxies.savedProxiesAvailable() != true || proxies.savedProxiesLoading() ||
                                 proxies.savedProxyOrNull(*remembered->proxyId);
        if (worthTrying) {
            // A flag carries the outcome out of the handler, because C++ does not allow co_await
            // inside a catch block.
            bool gone = false;
            try {
                const ProxySaveResult result = co_await app->proxies().useSavedProxy(id, *remembered->proxyId, remembered->bypass);
                if (!self) co_return;
                proxy_ = result.proxy;
                if (context) announceProxySaved(context, result);
            } catch (const ApiException& error) {
                if (!error.isTargetMissing()) throw;
                gone = true;
            }
            if (!gone) co_return;
        }
        // The remembered entry no longer exists, so it is dropped and the user picks again below.
        co_await app->proxies().forgetProxy(id);
        if (!context || !self || !app) co_return;
    }

    // The after-sign-in load may not have answered yet: without the list the page would open
    // where the sheet should.
    if (!app->proxies().savedProxiesAvailable()) {
        try {
            co_await app->proxies().loadSavedProxies();
        } catch (...) {
            // Without the list the page is the way on.
        }
        if (!context || !self || !app) co_return;
    }
    const ProxiesArea& proxies = app->proxies();
    if (proxies.savedProxiesAvailable() != true || proxies.savedProxies().isEmpty()) {
        co_await openPage(context, std::move(beforePage), std::nullopt);
        co_return;
    }
    // Copied, since the app's list may change while the sheet is open.
    const QList<SavedProxy> offered = proxies.savedProxies();
    const QVariant chosen = co_await showAppSheet(context, [offered](QWidget* scope) { return new ProxyPickSheet(offered, scope); });
    if (!self || !context || !app) co_return;
    if (chosen == ProxyPickSheet::setUpValue()) {
        co_await openPage(context, std::move(beforePage), std::nullopt);
        co_return;
    }
    const QString picked = ProxyPickSheet::pickedOf(chosen);
    // Nothing was picked, so the proxy stays off and no message appears.
    if (picked.isEmpty()) co_return;
    const ProxySaveResult result = co_await app->proxies().useSavedProxy(id, picked);
    if (!self) co_return;
    proxy_ = result.proxy;
    if (context) announceProxySaved(context, result);
}

QCoro::Task<> ViewerProxySwitch::resume(QPointer<QWidget> context) {
    QPointer self(this);
    const ProxySaveResult result = co_await app_->proxies().setProxyEnabled(phoneId_, true);
    if (!self) co_return;
    // When the reply carries no proxy, the known one is kept with its flag flipped. toggle() comes
    // here only with proxy_ set.
    proxy_ = result.proxy ? result.proxy : std::optional(with(*proxy_, true));
    if (context) announceProxySaved(context, result);
}

// Uses the server's on/off switch where it can, which keeps the proxy's settings in place. Failing
// that, it asks first, remembers the proxy and removes it from the phone.
QCoro::Task<> ViewerProxySwitch::turnOff(QPointer<QWidget> context) {
    QPointer self(this);
    const QPointer<AppState> app = app_;
    const QString id = phoneId_;
    if (app->proxies().proxyToggleSupported() != false) {
        bool switchMissing = false;
        try {
            const ProxySaveResult result = co_await app->proxies().setProxyEnabled(id, false);
            if (!self) co_return;
            proxy_ = result.proxy ? result.proxy : std::optional(with(*proxy_, false));
            if (context) announceProxyOff(context, result, turnedOffVerb);
        } catch (const ApiException& error) {
            // Only an unsupported switch leads on to removal; other failures go to toggle()'s
            // toast.
            if (!error.isUnsupported()) throw;
            switchMissing = true;
        }
        if (!switchMissing) co_return;
    }
    if (!context || !self || !app || !proxy_) co_return;

    const DeviceProxy current = *proxy_;
    // A proxy from the saved list can be used again by its id. One entered by hand loses its
    // password, so the sheet is marked destructive and turnOn later opens the page.
    const bool losesPassword = !current.proxyId && current.hasPassword;
    ConfirmationOptions options;
    options.destructive = losesPassword;
    options.icon = &AppIcons::shield;
    const bool confirmed =
        co_await showConfirmationSheet(context, confirmLabel, losesPassword ? passwordBody : directBody, confirmTitle, options);
    if (!confirmed || !self || !app) co_return;

    // Remembered before the removal, so the settings are stored by the time the phone loses them.
    // From here on only app and id are needed, so the removal goes through even if this object is
    // destroyed.
    co_await app->proxies().rememberProxy(id, RememberedProxy::of(current));
    if (!app) co_return;
    ProxySaveResult result;
    std::exception_ptr failure;
    try {
        result = co_await app->proxies().clearProxy(id);
    } catch (const ApiException&) {
        // Kept for later because the clean-up below has to wait, which a handler cannot do.
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing may be left to restore for a proxy that is still on the phone.
        if (app) co_await app->proxies().forgetProxy(id);
        std::rethrow_exception(failure);
    }
    if (!self) co_return;
    proxy_.reset();
    if (context) announceProxyOff(context, result, turnedOffVerb);
}

QCoro::Task<> ViewerProxySwitch::openPage(QPointer<QWidget> context, BeforePage beforePage, std::optional<RememberedProxy> restore) {
    QPointer self(this);
    if (!context) co_return;
    if (beforePage) beforePage();
    // Tested again, as the callback may have destroyed the widget.
    if (!context) co_return;
    co_await pushScreen(context, new DeviceProxyScreen(phoneId_, std::move(restore)));
    if (!self || disposed_) co_return;
    // The page may have changed the proxy. read() is called directly because busy_ is still set
    // and refresh() would return at once.
    co_await read();
}
