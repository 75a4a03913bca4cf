/*
 * Shows and changes the proxy of one phone. On first show the screen subscribes to the state,
 * draws itself and then loads; the answer fills the form, and from then on the fields and member
 * flags are the draft. Every change ends in refresh(), which writes the flags and the loaded proxy
 * into the widgets. save() either applies the typed address to the phone directly or, with the
 * account switch on, first stores it as a saved proxy and then applies that one. All writes share
 * saveAction_, whose busy state keeps them from overlapping, and each answer is ignored once the
 * screen has left the navigator.
 */
#include "phones/device_proxy_screen.h"

#include "api/api_exception.h"
#include "models/proxy_parts.h"
#include "models/rozor_odive.h"
#include "phones/proxies_screen.h"
#include "phones/proxy_announce.h"
#include "phones/proxy_parts.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString phoneProxyArea = QStringLiteral("phones[proxy]");
constexpr QMargins phoneProxyMargins{20, 8, 20, 32};
constexpr int phoneProxyGap = 16;
constexpr int phoneProxyFieldGap = 10;
constexpr qreal phoneProxySpinner = 28;

const QString saveLabel = QStringLiteral("Save proxy");
const QString savingLabel = QStringLiteral("Saving…");
const QString saveToAccountLabel = QStringLiteral("Save to my account");

// The colour token is captured by value, as the style function is called after this one has
// returned.
StyledText* phoneProxyNote(const QString& text, ColorRef::Token color = &AppColors::textMuted) {
    return new StyledText(text, [color] { return AppText::bodySm().withColor(color); }, true);
}

}  // namespace

DeviceProxyScreen::DeviceProxyScreen(const QString& deviceId, std::optional<RememberedProxy> restore, QWidget* parent)
    : QWidget(parent),
      deviceId_(deviceId),
      restore_(std::move(restore)),
      loadAction_(phoneProxyArea, {.quietWhenDisposed = true}),
      saveAction_(phoneProxyArea, {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Proxy"));
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(phoneProxyMargins);
    column->setSpacing(0);
    header_ = new ScreenHeader({.title = QStringLiteral("Proxy"),
                                .subtitle = {},
                                .onBack = SidePanel::back(this),
                                .trailing = nullptr,
                                .titleStyle = std::nullopt});
    column->addWidget(header_);
    column->addSpacing(phoneProxyGap);
    spinner_ = new Spinner(phoneProxySpinner);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);

    // All fields sit in one widget, so refresh() can swap the whole form for the spinner while the
    // proxy loads.
    form_ = new QWidget;
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    status_ = new ProxyStatusLine;
    form->addWidget(status_);
    form->addSpacing(phoneProxyGap);
    saved_ = new KeyedSlot;
    form->addWidget(saved_);

    form->addWidget(new SectionLabel(QStringLiteral("Server")));
    SettingsRow::Options scheme;
    scheme.label = QStringLiteral("Protocol");
    scheme.value = proxySchemeLabel(scheme_);
    scheme.chevron = true;
    scheme.onTap = life_.guard([this] { pickScheme(); });
    schemeRow_ = new SettingsRow(scheme);
    form->addWidget(new SettingsGroup({schemeRow_}));
    // Editing the host or port clears only that field's own message, and a paste into the host
    // goes to absorbPaste(). The two message members are passed by reference to clearFieldError(),
    // which resets the one it is given.
    const ProxyAddressFields address = addProxyAddressFields(
        form,
        life_.guard([this] { clearFieldError(hostError_); }),
        life_.guard([this] { clearFieldError(portError_); }),
        life_.guard([this] { absorbPaste(); }));
    host_ = address.host;
    port_ = address.port;
    form->addSpacing(phoneProxyFieldGap);
    form->addWidget(phoneProxyNote(QStringLiteral("Paste a whole proxy URL into the host and it is split across these fields for you.")));
    form->addSpacing(phoneProxyGap);

    // Marks the password as typed at the first edit; later edits change nothing here, so they skip
    // the redraw. The flag is what tells an empty field left alone from one emptied on purpose,
    // which save() treats differently.
    const ProxySignInFields signIn = addProxySignInFields(form, life_.guard([this] {
        if (!passwordTouched_) {
            passwordTouched_ = true;
            refresh();
        }
    }));
    username_ = signIn.username;
    password_ = signIn.password;
    storedNote_ = phoneProxyNote(QStringLiteral(
        "A password is stored. Leave this empty to keep it; type to replace it; save it empty to clear it."));
    form->addWidget(storedNote_);
    neededNote_ = phoneProxyNote(
        QStringLiteral("Type the password to turn this proxy back on. It was not kept when the proxy was turned off."),
        &AppColors::warning);
    form->addWidget(neededNote_);
    form->addSpacing(phoneProxyGap);

    form->addWidget(new SectionLabel(QStringLiteral("Bypass")));
    bypass_ = new AppTextField(proxyFieldOptions(QStringLiteral("*.internal, 10.0.0.0/8"), QStringLiteral("Hosts that skip the proxy")));
    form->addWidget(bypass_);
    form->addSpacing(phoneProxyFieldGap);
    form->addWidget(phoneProxyNote(QStringLiteral("Hosts that skip the proxy, separated by commas.")));
    form->addSpacing(phoneProxyGap);

    errorBox_ = new ProxyErrorBox;
    form->addWidget(errorBox_);
    retry_ = new SecondaryButton(QStringLiteral("Try again"), life_.guard([this] { retryLoad(); }));
    form->addSpacing(phoneProxyFieldGap);
    form->addWidget(retry_);
    form->addSpacing(phoneProxyGap);
    saveToAccountGroup_ = new QWidget;
    auto* accountColumn = new QVBoxLayout(saveToAccountGroup_);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    SettingsRow::Options account;
    account.label = saveToAccountLabel;
    account.status = QStringLiteral("Keeps this proxy with your account, so you can use it on any of your phones.");
    // The switch and the row around it both change saveToAccount_, and refresh() then sets the
    // switch from that flag. Both ignore input during a save, so the choice cannot change between
    // the steps of saveAndUse().
    saveToAccountSwitch_ = new AppSwitch(false, life_.guard([this](bool on) {
        if (saveAction_.busy()) return;
        saveToAccount_ = on;
        refresh();
    }), saveToAccountLabel);
    account.trailing = saveToAccountSwitch_;
    account.onTap = life_.guard([this] {
        if (saveAction_.busy()) return;
        saveToAccount_ = !saveToAccount_;
        refresh();
    });
    accountColumn->addWidget(new SettingsGroup({new SettingsRow(account)}));
    form->addWidget(saveToAccountGroup_);
    saveButton_ = new PrimaryButton(saveLabel, life_.guard([this] { save(); }));
    form->addWidget(saveButton_);
    form->addSpacing(phoneProxyFieldGap);
    removeButton_ = new SecondaryButton(QStringLiteral("Remove proxy"), life_.guard([this] { clear(); }));
    form->addWidget(removeButton_);
    form->addSpacing(phoneProxyGap);
    form->addWidget(phoneProxyNote(QStringLiteral(
        "All TCP goes through the proxy. DNS does not: the phone still resolves names itself, so lookups leave from "
        "the datacentre even when everything else leaves from the proxy.")));
    column->addWidget(form_);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(proxyPageWidth, body_, this));
    // The state is subscribed to and drawn once the screen is first shown, and the load waits for
    // the frame after that. If the screen has left the navigator by then, nothing is loaded.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::proxies, [this] { refresh(); });
        refresh();
        afterNextFrame(this, life_.guard([this] {
            if (stillShown()) load();
        }));
    });
}

DeviceProxyScreen::~DeviceProxyScreen() = default;

void DeviceProxyScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Asked in every answer that touches the form, because a request can finish after the user has
// gone back.
bool DeviceProxyScreen::stillShown() const { return Navigator::holds(this); }

// Wants exactly true, while load() only stops at false. An answer that is neither counts as not
// loaded here but still lets load() ask for the list.
bool DeviceProxyScreen::savedLoaded() const { return AppScope::read(this).proxies().savedProxiesAvailable() == true; }

void DeviceProxyScreen::load() {
    ProxiesArea& proxies = AppScope::read(this).proxies();
    // The saved list is fetched on its own, without waiting: the phone's proxy can be shown
    // without it, and the subscription redraws the screen when the proxies state changes.
    if (proxies.savedProxiesAvailable() != false) detach(proxies.loadSavedProxies(), phoneProxyArea);
    // Each load takes a number, and its answer counts only while that number is the latest. If two
    // loads overlap, the first carries 1, finds loads_ at 2 and is dropped, so an older answer
    // cannot overwrite a newer one.
    const quint64 load = ++loads_;
    loadAction_.start([&proxies, id = deviceId_] { return proxies.loadProxy(id); },
                      [this, load](std::optional<DeviceProxy> proxy) {
                          if (!stillShown() || loads_ != load) return;
                          phoneProxy_ = proxy;
                          loadingProxy_ = false;
                          // Fills in a remembered proxy only if the phone has none now, and only
                          // one with its own address, not one that pointed at a saved proxy.
                          // Nothing is stored by this: the user still has to save. The password is
                          // not among what is restored, so passwordNeeded_ asks for it when there
                          // was one.
                          if (!proxy && restore_ && !restore_->proxyId && !restore_->host.isEmpty()) {
                              scheme_ = ProxySchemes::orDefault(restore_->scheme);
                              host_->setText(restore_->host);
                              username_->setText(restore_->username);
                              port_->setText(restore_->port == 0 ? QString() : QString::number(restore_->port));
                              bypass_->setText(restore_->bypass.join(QStringLiteral(", ")));
                              passwordNeeded_ = restore_->hasPassword;
                          } else if (proxy) {
                              // The bypass list belongs to the phone's use of a proxy, so it is
                              // filled in either way. The address is filled in only for a proxy
                              // typed for this phone; one from the saved list is marked "In use"
                              // in its row, and the fields stay free for a new one.
                              bypass_->setText(proxy->bypass.join(QStringLiteral(", ")));
                              if (!proxy->proxyId) fillFrom(*proxy);
                          }
                          refresh();
                      },
                      [this, load](const ActionFailure& failure) {
                          if (!stillShown() || loads_ != load) return;
                          // A server without this route would refuse again, so that case gets its
                          // own message and no "Try again" button. Every other failure keeps the
                          // button.
                          const bool routeMissing = failure.refusal && failure.refusal->isRouteMissing();
                          // Cleared on failure too, as refresh() shows the form, and with it the
                          // error box, only when loading is over.
                          loadingProxy_ = false;
                          canRetryLoad_ = !routeMissing;
                          error_ = routeMissing ? QStringLiteral("This server doesn't support a device proxy yet.") : failure.message;
                          refresh();
                      });
}

// Clears the old error and hides the button before asking again, so a message on screen belongs to
// the latest try. loadingProxy_ is not set, so the form stays visible meanwhile.
void DeviceProxyScreen::retryLoad() {
    error_.reset();
    canRetryLoad_ = false;
    refresh();
    load();
}

// Port 0 stands for no port and leaves the field empty rather than showing "0". Of the password
// only its existence is known, so it sets passwordStored_ and the field is not filled.
void DeviceProxyScreen::fillFrom(const DeviceProxy& proxy) {
    scheme_ = ProxySchemes::orDefault(proxy.scheme);
    host_->setText(proxy.host);
    port_->setText(proxy.port == 0 ? QString() : QString::number(proxy.port));
    username_->setText(proxy.username);
    passwordStored_ = proxy.hasPassword;
}

// Splits a whole proxy address found in the host field. Text that does not parse, or that parses
// to just itself as a host, is left alone, so it can run on ordinary typing and again from save().
void DeviceProxyScreen::absorbPaste() {
    const QString typed = host_->text();
    const std::optional<ProxyParts> parts = parseProxyInput(typed);
    if (!parts || parts->host == typed.trimmed()) return;
    host_->setText(parts->host);
    // Only the parts that were present overwrite their fields, and an unknown scheme leaves the
    // chosen one. A pasted address without a port therefore keeps the port already entered.
    if (parts->scheme && ProxySchemes::known(*parts->scheme)) scheme_ = *parts->scheme;
    if (parts->port) port_->setText(QString::number(*parts->port));
    if (parts->username) username_->setText(*parts->username);
    if (parts->password) {
        password_->setText(*parts->password);
        // A pasted password counts as typed, so save() sends it instead of keeping the stored one.
        passwordTouched_ = true;
    }
    error_.reset();
    refresh();
}

QStringList DeviceProxyScreen::bypassList() const {
    QStringList entries;
    for (const QString& piece : bypass_->text().split(QLatin1Char(','))) {
        const QString entry = piece.trimmed();
        if (!entry.isEmpty()) entries << entry;
    }
    return entries;
}

// Empties the address and forgets both password flags, but leaves the protocol and the bypass list
// as they are; removeProxy() clears the bypass list itself.
void DeviceProxyScreen::emptyAddress() {
    host_->setText({});
    port_->setText({});
    username_->setText({});
    password_->setText({});
    passwordStored_ = false;
    passwordTouched_ = false;
}

void DeviceProxyScreen::clearFieldError(std::optional<QString>& error) {
    if (!error) return;
    error.reset();
    refresh();
}

// For results in which the typed address is no longer the phone's own: a saved proxy was applied,
// or the proxy was removed. A direct save() does not come through here, since its address stays in
// the form.
void DeviceProxyScreen::applied(const std::optional<DeviceProxy>& proxy) {
    phoneProxy_ = proxy;
    passwordNeeded_ = false;
    emptyAddress();
}

// The common end of every failed write. The fields are left as typed, so the user can correct them
// and press save again.
void DeviceProxyScreen::failed(const ActionFailure& failure) {
    if (!stillShown()) return;
    // "Try again" reloads the page; it answers a failed load, not a failed save.
    canRetryLoad_ = false;
    error_ = failure.message;
    refresh();
}

void DeviceProxyScreen::save() {
    if (saveAction_.busy()) return;
    // Runs before the fields are read, so an address still sitting whole in the host field is
    // split before the checks see it.
    absorbPaste();
    const QString host = host_->text().trimmed();
    const std::optional<qint64> port = proxyPortOf(port_->text());
    const std::optional<ProxyAddressProblem> problem = proxyAddressProblem(host, port);
    // Both messages are cleared first, so at most one remains: the one for the field the problem
    // names. refresh() then shows it, or removes old ones when there is none.
    hostError_.reset();
    portError_.reset();
    if (problem) (problem->field == ProxyAddressField::host ? hostError_ : portError_) = problem->message;
    refresh();
    // Past this return *port is read with no further test, so a missing port has to be caught by
    // proxyAddressProblem().
    if (problem) return;
    // savedLoaded() is asked again because the switch can be on while its group is hidden; in that
    // case the proxy is saved to the phone alone.
    if (saveToAccount_ && savedLoaded()) {
        saveAndUse(host, int(*port));
        return;
    }
    error_.reset();
    // No value means the field was not touched and the stored password is kept. A touched field is
    // sent as it is, so an empty one clears the password.
    const std::optional<QString> password = passwordTouched_ ? std::optional(password_->text()) : std::nullopt;
    // Everything the request needs is copied when it starts, so typing during the save does not
    // change what is sent.
    saveAction_.start(
        [&proxies = AppScope::read(this).proxies(), id = deviceId_, bypass = bypassList(), host, port = int(*port),
         scheme = scheme_, username = username_->text().trimmed(), password] {
            return proxies.saveProxy(id, bypass, host, port, scheme, username, password);
        },
        [this](const ProxySaveResult& result) {
            if (!stillShown()) return;
            // The phone now has its address directly, so a saved proxy left over from an earlier
            // account save is no longer waiting to be applied.
            created_.reset();
            phoneProxy_ = result.proxy;
            // The form keeps the saved address but empties the password, and passwordStored_ then
            // makes refresh() show the note that one is stored.
            if (result.proxy) passwordStored_ = result.proxy->hasPassword;
            passwordTouched_ = false;
            passwordNeeded_ = false;
            password_->setText({});
            refresh();
            announceProxySaved(this, result);
        },
        [this](const ActionFailure& failure) { failed(failure); });
    refresh();
}

void DeviceProxyScreen::saveAndUse(const QString& host, int port) {
    // The stored password is not available to the form, so a copy made for the account would lack
    // it. Once the user types in the field, even to leave it empty, the check passes.
    if (passwordStored_ && !passwordTouched_) {
        canRetryLoad_ = false;
        error_ = QStringLiteral("Type the password again to save this proxy to your account.");
        refresh();
        return;
    }
    error_.reset();
    ProxiesArea& proxies = AppScope::read(this).proxies();
    const QString password = password_->text();
    const QString username = username_->text().trimmed();
    // The values that make up a saved proxy, used to tell whether created_ still matches the form.
    // The bypass list is left out because it goes with the apply step, so changing only that does
    // not make a second saved proxy.
    const QStringList form{host, QString::number(port), scheme_, username, password};
    const QStringList bypass = bypassList();
    // A proxy kept by an earlier try whose apply failed is applied again, not made twice.
    // One deleted since is made again.
    if (created_ && created_->form == form && proxies.savedProxyOrNull(created_->id)) {
        useCreated(created_->id, bypass);
    } else {
        created_.reset();
        saveAction_.start(
            [&proxies, host, port, scheme = scheme_, username, password] {
                // An empty user name or password is passed as no value rather than as an empty
                // string.
                return proxies.addSavedProxy(host, port, scheme, username.isEmpty() ? std::nullopt : std::optional(username),
                                             password.isEmpty() ? std::nullopt : std::optional(password));
            },
            [this, form, bypass](const SavedProxy& created) {
                if (!stillShown()) return;
                // Recorded before the apply starts, so that its failure leaves the id for the next
                // save to find.
                created_ = Created{form, created.id};
                useCreated(created.id, bypass);
            },
            [this](const ActionFailure& failure) { failed(failure); });
    }
    refresh();
}

// The second step of saving to the account. Success forgets created_ and turns the switch off;
// failure keeps both, so another press of save repeats just this step.
void DeviceProxyScreen::useCreated(const QString& savedId, const QStringList& bypass) {
    saveAction_.start(
        [&proxies = AppScope::read(this).proxies(), id = deviceId_, savedId, bypass] {
            return proxies.useSavedProxy(id, savedId, bypass);
        },
        [this](const ProxySaveResult& result) {
            if (!stillShown()) return;
            created_.reset();
            saveToAccount_ = false;
            applied(result.proxy);
            refresh();
            announceProxySaved(this, result);
        },
        [this](const ActionFailure& failure) { failed(failure); });
}

void DeviceProxyScreen::useSaved(const SavedProxy& proxy) {
    if (saveAction_.busy()) return;
    // Tapping the row that is already in use does nothing, so bypass edits alone are not sent this
    // way.
    if (phoneProxy_ && phoneProxy_->proxyId == proxy.id) return;
    error_.reset();
    saveAction_.start(
        [&proxies = AppScope::read(this).proxies(), id = deviceId_, savedId = proxy.id, bypass = bypassList()] {
            return proxies.useSavedProxy(id, savedId, bypass);
        },
        [this](const ProxySaveResult& result) {
            if (!stillShown()) return;
            applied(result.proxy);
            refresh();
            announceProxySaved(this, result);
        },
        [this](const ActionFailure& failure) { failed(failure); });
    refresh();
}

void DeviceProxyScreen::clear() {
    if (saveAction_.busy()) return;
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::exclaim;
    life_.start(showConfirmationSheet(this, QStringLiteral("Remove proxy"),
                                      QStringLiteral("The phone stops using the proxy and connects from the datacentre again."),
                                      QStringLiteral("Use a direct connection?"), options),
                phoneProxyArea, [this](bool confirmed) {
                    // A save may have started, or the screen may have been left, while the
                    // question was open, so both are checked again before removing.
                    if (confirmed && stillShown() && !saveAction_.busy()) removeProxy();
                });
}

void DeviceProxyScreen::removeProxy() {
    error_.reset();
    saveAction_.start([&proxies = AppScope::read(this).proxies(), id = deviceId_] { return proxies.clearProxy(id); },
                      [this](const ProxySaveResult& result) {
                          if (!stillShown()) return;
                          // Treated as having no proxy whatever the result holds; the result
                          // itself is used only for the announcement.
                          applied(std::nullopt);
                          bypass_->setText({});
                          refresh();
                          announceProxyOff(this, result);
                      },
                      [this](const ActionFailure& failure) { failed(failure); });
    refresh();
}

void DeviceProxyScreen::pickScheme() {
    if (saveAction_.busy()) return;
    // No value means the picker was closed without a choice. A chosen protocol only changes the
    // draft and reaches the phone with the next save.
    life_.start(pickProxyScheme(this, scheme_), phoneProxyArea, [this](const std::optional<QString>& chosen) {
        if (!chosen || !stillShown()) return;
        scheme_ = *chosen;
        refresh();
    });
}


// The one place that turns the draft into what is seen. The header comes first so the phone's name
// shows during loading; the rest is skipped until then, as the form is hidden.
void DeviceProxyScreen::refresh() {
    refreshHeader();
    spinner_->setVisible(loadingProxy_);
    form_->setVisible(!loadingProxy_);
    if (loadingProxy_) return;
    status_->setProxy(phoneProxy_);
    refreshSaved();
    refreshScheme();
    host_->setError(hostError_);
    port_->setError(portError_);
    // True while an untouched field stands for the stored password; the hint and the note both
    // depend on it and change together at the first keystroke.
    const bool keepsStored = passwordStored_ && !passwordTouched_;
    password_->setHint(proxyPasswordHint(keepsStored));
    storedNote_->setVisible(keepsStored);
    // The request for a missing password goes as soon as something is typed, without waiting for a
    // save.
    neededNote_->setVisible(passwordNeeded_ && !passwordTouched_);
    errorBox_->setVisible(error_.has_value());
    errorBox_->setText(error_.value_or(QString()));
    // Needs both an error and a failed load behind it, so an error from saving shows without the
    // button.
    retry_->setVisible(error_ && canRetryLoad_);
    refreshSaveToAccount();
    saveButton_->setLabel(saving() ? savingLabel : saveLabel);
    saveButton_->setEnabled(!saving());
    removeButton_->setVisible(phoneProxy_.has_value());
    removeButton_->setEnabled(!saving());
}

// A phone without a device code shows its region instead: the name "Work" with region "de" gives
// "Work · DE". If the phone is no longer on the account, the subtitle is empty.
void DeviceProxyScreen::refreshHeader() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    QString subtitle;
    if (phone) {
        const QString code = phone->deviceCode.isEmpty() ? phone->region.code.toUpper() : phone->deviceCode;
        subtitle = phone->name + QStringLiteral(" · ") + code;
    }
    header_->setSubtitle(subtitle);
}

// Works in two steps: the rows are built for a given list of ids, then their texts are written on
// every refresh. A renamed proxy or a change of the one in use therefore needs no new rows.
void DeviceProxyScreen::refreshSaved() {
    const ProxiesArea& proxies = AppScope::read(this).proxies();
    const bool shown = proxies.savedProxiesAvailable() == true && !proxies.savedProxies().isEmpty();
    const std::optional<QString> inUse = phoneProxy_ ? phoneProxy_->proxyId : std::nullopt;
    QStringList ids;
    if (shown) {
        for (const SavedProxy& proxy : proxies.savedProxies()) ids << proxy.id;
    }
    // The joined ids are the key, so adding, removing or reordering proxies gives a different one.
    // The builder takes `ids` by reference and so must run before this function returns.
    saved_->place(shown ? ids.join(u'\n') : QString(), [this, &ids, shown] {
        // The old pointers are dropped before new rows are added, which keeps savedRows_ matched
        // to the rows now on screen.
        savedRows_.clear();
        auto* holder = new QWidget;
        QVBoxLayout* column = bareColumn(holder);
        if (!shown) return holder;
        column->addWidget(new SectionLabel(QStringLiteral("Your saved proxies")));
        QList<QWidget*> rows;
        for (const QString& id : ids) {
            SettingsRow::Options options;
            options.icon = &AppIcons::shield;
            options.labelColor = ColorRef(&AppColors::accent);
            options.onTap = life_.guard([this, id] {
                if (saveAction_.busy()) return;
                // The row remembers only the id and looks the proxy up at the tap, so one deleted
                // meanwhile is ignored and an edited one is used as it is now.
                if (const SavedProxy* proxy = AppScope::read(this).proxies().savedProxyOrNull(id)) useSaved(*proxy);
            });
            savedRows_ << new SettingsRow(options);
            rows << savedRows_.last();
        }
        SettingsRow::Options manageRow;
        manageRow.icon = &AppIcons::settings;
        manageRow.label = QStringLiteral("Manage saved proxies");
        manageRow.chevron = true;
        manageRow.onTap = life_.guard([this] { detach(pushScreen(this, new ProxiesScreen(true)), phoneProxyArea); });
        rows << new SettingsRow(manageRow);
        column->addWidget(new SettingsGroup(rows));
        column->addWidget(new SectionLabel(QStringLiteral("Or a new one")));
        column->addSpacing(phoneProxyFieldGap);
        return holder;
    });
    if (!shown) return;
    // Rows and proxies are paired by position, which holds because the rows were built from the
    // same list in the same order. The "Manage saved proxies" row is not in savedRows_ and is left
    // out of the count.
    for (qsizetype i = 0; i < savedRows_.size(); ++i) {
        const SavedProxy& proxy = proxies.savedProxies()[i];
        savedRows_[i]->setLabel(proxy.label());
        savedRows_[i]->setStatus(proxy.detail());
        // With no proxy, or one typed for this phone, inUse is empty and matches no row.
        savedRows_[i]->setValue(inUse == proxy.id ? QStringLiteral("In use") : QString());
    }
}

void DeviceProxyScreen::refreshScheme() { schemeRow_->setValue(proxySchemeLabel(scheme_)); }

// The switch is offered only once the saved list is available, and locked during a save. Its value
// is written from saveToAccount_, so a tap on the row moves the switch too.
void DeviceProxyScreen::refreshSaveToAccount() {
    saveToAccountGroup_->setVisible(savedLoaded());
    saveToAccountSwitch_->setValue(saveToAccount_);
    saveToAccountSwitch_->setEnabled(!saving());
}
