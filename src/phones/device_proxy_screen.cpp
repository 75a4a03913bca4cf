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

StyledText* phoneProxyNote(const QString& text, ColorRef::Token color = &AppColors::textMuted) {
    return new StyledText(text, [color] { return AppText::bodySm().withColor(color); }, true);
}

}  // namespace

DeviceProxyScreen::DeviceProxyScreen(const QString& deviceId, std::optional<RememberedProxy> restore, QWidget* parent)
    : QWidget(parent), deviceId_(deviceId), restore_(std::move(restore)) {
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
    scheme.onTap = life_.guard([this] {
        if (!saving_) detach(pickScheme(this), phoneProxyArea);
    });
    schemeRow_ = new SettingsRow(scheme);
    form->addWidget(new SettingsGroup({schemeRow_}));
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
    saveToAccountSwitch_ = new AppSwitch(false, life_.guard([this](bool on) {
        if (saving_) return;
        saveToAccount_ = on;
        refresh();
    }), saveToAccountLabel);
    account.trailing = saveToAccountSwitch_;
    account.onTap = life_.guard([this] {
        if (saving_) return;
        saveToAccount_ = !saveToAccount_;
        refresh();
    });
    accountColumn->addWidget(new SettingsGroup({new SettingsRow(account)}));
    form->addWidget(saveToAccountGroup_);
    saveButton_ = new PrimaryButton(saveLabel, life_.guard([this] { detach(save(this), phoneProxyArea); }));
    form->addWidget(saveButton_);
    form->addSpacing(phoneProxyFieldGap);
    removeButton_ = new SecondaryButton(QStringLiteral("Remove proxy"), life_.guard([this] { detach(clear(this), phoneProxyArea); }));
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
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::proxies, [this] { refresh(); });
        refresh();
        afterNextFrame(this, life_.guard([this] {
            if (stillShown(this)) detach(load(this), phoneProxyArea);
        }));
    });
}

DeviceProxyScreen::~DeviceProxyScreen() = default;

void DeviceProxyScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

bool DeviceProxyScreen::stillShown(const QPointer<DeviceProxyScreen>& self) { return self && Navigator::holds(self); }

bool DeviceProxyScreen::savedLoaded() const { return AppScope::read(this).proxies().savedProxiesAvailable() == true; }

QCoro::Task<> DeviceProxyScreen::load(QPointer<DeviceProxyScreen> self) {
    if (!self) co_return;
    ProxiesArea& proxies = AppScope::read(self).proxies();
    if (proxies.savedProxiesAvailable() != false) detach(proxies.loadSavedProxies(), phoneProxyArea);
    const quint64 load = ++self->loads_;
    const QString id = self->deviceId_;
    try {
        std::optional<DeviceProxy> proxy = co_await proxies.loadProxy(id);
        if (!stillShown(self) || self->loads_ != load) co_return;
        self->phoneProxy_ = proxy;
        self->loadingProxy_ = false;
        const std::optional<RememberedProxy>& restore = self->restore_;
        if (!proxy && restore && !restore->proxyId && !restore->host.isEmpty()) {
            self->scheme_ = ProxySchemes::orDefault(restore->scheme);
            self->host_->setText(restore->host);
            self->username_->setText(restore->username);
            self->port_->setText(restore->port == 0 ? QString() : QString::number(restore->port));
            self->bypass_->setText(restore->bypass.join(QStringLiteral(", ")));
            self->passwordNeeded_ = restore->hasPassword;
        } else if (proxy) {
            self->bypass_->setText(proxy->bypass.join(QStringLiteral(", ")));
            if (!proxy->proxyId) self->fillFrom(*proxy);
        }
        self->refresh();
    } catch (const ApiException& error) {
        if (!stillShown(self) || self->loads_ != load) co_return;
        self->loadingProxy_ = false;
        self->canRetryLoad_ = !error.isRouteMissing();
        self->error_ = error.isRouteMissing() ? QStringLiteral("This server doesn't support a device proxy yet.") : error.message();
        self->refresh();
    }
}

void DeviceProxyScreen::retryLoad() {
    error_.reset();
    canRetryLoad_ = false;
    refresh();
    detach(load(this), phoneProxyArea);
}

void DeviceProxyScreen::fillFrom(const DeviceProxy& proxy) {
    scheme_ = ProxySchemes::orDefault(proxy.scheme);
    host_->setText(proxy.host);
    port_->setText(proxy.port == 0 ? QString() : QString::number(proxy.port));
    username_->setText(proxy.username);
    passwordStored_ = proxy.hasPassword;
}

void DeviceProxyScreen::absorbPaste() {
    const QString typed = host_->text();
    const std::optional<ProxyParts> parts = parseProxyInput(typed);
    if (!parts || parts->host == typed.trimmed()) return;
    host_->setText(parts->host);
    if (parts->scheme && ProxySchemes::known(*parts->scheme)) scheme_ = *parts->scheme;
    if (parts->port) port_->setText(QString::number(*parts->port));
    if (parts->username) username_->setText(*parts->username);
    if (parts->password) {
        password_->setText(*parts->password);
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

void DeviceProxyScreen::applied(const std::optional<DeviceProxy>& proxy) {
    phoneProxy_ = proxy;
    saving_ = false;
    passwordNeeded_ = false;
    emptyAddress();
}

void DeviceProxyScreen::failed(const QString& message) {
    saving_ = false;
    // "Try again" reloads the page; it answers a failed load, not a failed save.
    canRetryLoad_ = false;
    error_ = message;
    refresh();
}

QCoro::Task<> DeviceProxyScreen::save(QPointer<DeviceProxyScreen> self) {
    if (!self || self->saving_) co_return;
    self->absorbPaste();
    const QString host = self->host_->text().trimmed();
    const std::optional<qint64> port = proxyPortOf(self->port_->text());
    const std::optional<ProxyAddressProblem> problem = proxyAddressProblem(host, port);
    self->hostError_.reset();
    self->portError_.reset();
    if (problem) (problem->field == ProxyAddressField::host ? self->hostError_ : self->portError_) = problem->message;
    self->refresh();
    if (problem) co_return;
    if (self->saveToAccount_ && self->savedLoaded()) {
        co_await saveAndUse(self, host, int(*port));
        co_return;
    }
    self->saving_ = true;
    self->error_.reset();
    self->refresh();
    ProxiesArea& proxies = AppScope::read(self).proxies();
    const std::optional<QString> password = self->passwordTouched_ ? std::optional(self->password_->text()) : std::nullopt;
    try {
        const ProxySaveResult result = co_await proxies.saveProxy(self->deviceId_, self->bypassList(), host, int(*port), self->scheme_,
                                                                  self->username_->text().trimmed(), password);
        if (!stillShown(self)) co_return;
        self->created_.reset();
        self->phoneProxy_ = result.proxy;
        if (result.proxy) self->passwordStored_ = result.proxy->hasPassword;
        self->passwordTouched_ = false;
        self->passwordNeeded_ = false;
        self->password_->setText({});
        self->saving_ = false;
        self->refresh();
        announceProxySaved(self, result);
    } catch (const ApiException& error) {
        if (stillShown(self)) self->failed(error.message());
    }
}

QCoro::Task<> DeviceProxyScreen::saveAndUse(QPointer<DeviceProxyScreen> self, QString host, int port) {
    if (self->passwordStored_ && !self->passwordTouched_) {
        self->canRetryLoad_ = false;
        self->error_ = QStringLiteral("Type the password again to save this proxy to your account.");
        self->refresh();
        co_return;
    }
    self->saving_ = true;
    self->error_.reset();
    self->refresh();
    ProxiesArea& proxies = AppScope::read(self).proxies();
    const QString password = self->password_->text();
    const QString username = self->username_->text().trimmed();
    const QStringList form{host, QString::number(port), self->scheme_, username, password};
    const QString deviceId = self->deviceId_;
    const QString scheme = self->scheme_;
    const QStringList bypass = self->bypassList();
    try {
        // A proxy kept by an earlier try whose apply failed is applied again, not made twice.
        // One deleted since is made again.
        QString savedId;
        if (self->created_ && self->created_->form == form && proxies.savedProxyOrNull(self->created_->id)) {
            savedId = self->created_->id;
        } else {
            self->created_.reset();
            const SavedProxy created =
                co_await proxies.addSavedProxy(host, port, scheme, username.isEmpty() ? std::nullopt : std::optional(username),
                                               password.isEmpty() ? std::nullopt : std::optional(password));
            if (!stillShown(self)) co_return;
            savedId = created.id;
            self->created_ = Created{form, savedId};
        }
        const ProxySaveResult result = co_await proxies.useSavedProxy(deviceId, savedId, bypass);
        if (!stillShown(self)) co_return;
        self->created_.reset();
        self->saveToAccount_ = false;
        self->applied(result.proxy);
        self->refresh();
        announceProxySaved(self, result);
    } catch (const ApiException& error) {
        if (stillShown(self)) self->failed(error.message());
    }
}

QCoro::Task<> DeviceProxyScreen::useSaved(QPointer<DeviceProxyScreen> self, SavedProxy proxy) {
    if (!self || self->saving_) co_return;
    if (self->phoneProxy_ && self->phoneProxy_->proxyId == proxy.id) co_return;
    self->saving_ = true;
    self->error_.reset();
    self->refresh();
    try {
        const ProxySaveResult result =
            co_await AppScope::read(self).proxies().useSavedProxy(self->deviceId_, proxy.id, self->bypassList());
        if (!stillShown(self)) co_return;
        self->applied(result.proxy);
        self->refresh();
        announceProxySaved(self, result);
    } catch (const ApiException& error) {
        if (stillShown(self)) self->failed(error.message());
    }
}

QCoro::Task<> DeviceProxyScreen::clear(QPointer<DeviceProxyScreen> self) {
    if (!self || self->saving_) co_return;
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::exclaim;
    const bool confirmed = co_await showConfirmationSheet(self, QStringLiteral("Remove proxy"),
                                                          QStringLiteral("The phone stops using the proxy and connects from the datacentre again."),
                                                          QStringLiteral("Use a direct connection?"), options);
    if (!confirmed || !stillShown(self) || self->saving_) co_return;
    self->saving_ = true;
    self->error_.reset();
    self->refresh();
    try {
        const ProxySaveResult result = co_await AppScope::read(self).proxies().clearProxy(self->deviceId_);
        if (!stillShown(self)) co_return;
        self->applied(std::nullopt);
        self->bypass_->setText({});
        self->refresh();
        announceProxyOff(self, result);
    } catch (const ApiException& error) {
        if (stillShown(self)) self->failed(error.message());
    }
}

QCoro::Task<> DeviceProxyScreen::pickScheme(QPointer<DeviceProxyScreen> self) {
    if (!self || self->saving_) co_return;
    const std::optional<QString> chosen = co_await pickProxyScheme(self, self->scheme_);
    if (!chosen || !stillShown(self)) co_return;
    self->scheme_ = *chosen;
    self->refresh();
}

QCoro::Task<> DeviceProxyScreen::manage(QPointer<DeviceProxyScreen> self) {
    if (!self) co_return;
    co_await pushScreen(self, new ProxiesScreen(true));
}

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
    const bool keepsStored = passwordStored_ && !passwordTouched_;
    password_->setHint(proxyPasswordHint(keepsStored));
    storedNote_->setVisible(keepsStored);
    neededNote_->setVisible(passwordNeeded_ && !passwordTouched_);
    errorBox_->setVisible(error_.has_value());
    errorBox_->setText(error_.value_or(QString()));
    retry_->setVisible(error_ && canRetryLoad_);
    refreshSaveToAccount();
    saveButton_->setLabel(saving_ ? savingLabel : saveLabel);
    saveButton_->setEnabled(!saving_);
    removeButton_->setVisible(phoneProxy_.has_value());
    removeButton_->setEnabled(!saving_);
}

void DeviceProxyScreen::refreshHeader() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    QString subtitle;
    if (phone) {
        const QString code = phone->deviceCode.isEmpty() ? phone->region.code.toUpper() : phone->deviceCode;
        subtitle = phone->name + QStringLiteral(" · ") + code;
    }
    header_->setSubtitle(subtitle);
}

void DeviceProxyScreen::refreshSaved() {
    const ProxiesArea& proxies = AppScope::read(this).proxies();
    const bool shown = proxies.savedProxiesAvailable() == true && !proxies.savedProxies().isEmpty();
    const std::optional<QString> inUse = phoneProxy_ ? phoneProxy_->proxyId : std::nullopt;
    QStringList ids;
    if (shown) {
        for (const SavedProxy& proxy : proxies.savedProxies()) ids << proxy.id;
    }
    saved_->place(shown ? ids.join(u'\n') : QString(), [this, &ids, shown] {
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
                if (saving_) return;
                if (const SavedProxy* proxy = AppScope::read(this).proxies().savedProxyOrNull(id))
                    detach(useSaved(this, *proxy), phoneProxyArea);
            });
            savedRows_ << new SettingsRow(options);
            rows << savedRows_.last();
        }
        SettingsRow::Options manageRow;
        manageRow.icon = &AppIcons::settings;
        manageRow.label = QStringLiteral("Manage saved proxies");
        manageRow.chevron = true;
        manageRow.onTap = life_.guard([this] { detach(manage(this), phoneProxyArea); });
        rows << new SettingsRow(manageRow);
        column->addWidget(new SettingsGroup(rows));
        column->addWidget(new SectionLabel(QStringLiteral("Or a new one")));
        column->addSpacing(phoneProxyFieldGap);
        return holder;
    });
    if (!shown) return;
    for (qsizetype i = 0; i < savedRows_.size(); ++i) {
        const SavedProxy& proxy = proxies.savedProxies()[i];
        savedRows_[i]->setLabel(proxy.label());
        savedRows_[i]->setStatus(proxy.detail());
        savedRows_[i]->setValue(inUse == proxy.id ? QStringLiteral("In use") : QString());
    }
}

void DeviceProxyScreen::refreshScheme() { schemeRow_->setValue(proxySchemeLabel(scheme_)); }

void DeviceProxyScreen::refreshSaveToAccount() {
    saveToAccountGroup_->setVisible(savedLoaded());
    saveToAccountSwitch_->setValue(saveToAccount_);
    saveToAccountSwitch_->setEnabled(!saving_);
}
