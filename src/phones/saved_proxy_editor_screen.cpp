/*
 * Runs the form for one saved proxy. The constructor builds empty widgets, and the first show
 * looks up the asked id and fills them; from then on proxy_ decides whether save() adds or
 * updates, and a purchased source makes the changing methods return at once. The fields hold their
 * own text, while errors, protocol and busy state live in members that refresh() copies to the
 * widgets. save() and remove() share action_, so one blocks the other, and their callbacks either
 * close the page and show a toast or pass a message to failed().
 */
#include "phones/saved_proxy_editor_screen.h"

#include "api/api_exception.h"
#include "models/proxy_parts.h"
#include "phones/proxy_parts.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/app_text_field.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString editorArea = QStringLiteral("phones[proxy editor]");
constexpr QMargins editorMargins{20, 8, 20, 32};
constexpr int editorGap = 16;
constexpr int editorFieldGap = 10;
constexpr int editorNameLimit = 100;

const QString editorSaveLabel = QStringLiteral("Save proxy");
const QString editorSavingLabel = QStringLiteral("Saving…");

StyledText* editorNote(const QString& text) {
    return new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true);
}

// Used for an add, a delete, and an update that no phone rejected.
ToastOptions savedTone() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::online);
    options.icon = &AppIcons::check;
    return options;
}

// For an update that was saved but came back with an error from at least one phone: a warning, not
// a failure.
ToastOptions partlyTone() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::info;
    return options;
}

}  // namespace

// busyAfterSuccess keeps the action busy after a call went through, so no second save or delete
// can start while the page closes.
SavedProxyEditorScreen::SavedProxyEditorScreen(std::optional<QString> proxyId, QWidget* parent)
    : QWidget(parent), proxyId_(std::move(proxyId)), action_(editorArea, {.busyAfterSuccess = true}) {
    setAccessibleName(QStringLiteral("Saved proxy"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(editorMargins);
    column->setSpacing(0);
    header_ = new ScreenHeader(
        {.title = {}, .subtitle = {}, .onBack = SidePanel::back(this), .trailing = nullptr, .titleStyle = std::nullopt});
    // Nothing to name until the page starts.
    header_->hide();
    column->addWidget(header_);
    column->addSpacing(editorGap);
    // The note keeps its gap to the first section inside a holder that hides with it.
    auto* purchasedLine = editorNote(purchasedNote);
    // The note is not kept in a member; the first-show handler finds it by this name and shows or
    // hides its parent, the holder.
    purchasedLine->setObjectName(QStringLiteral("purchased"));
    column->addWidget(padded(purchasedLine, QMargins(0, 0, 0, editorGap)));

    column->addWidget(new SectionLabel(QStringLiteral("Name (optional)")));
    AppTextField::Options name = proxyFieldOptions(QStringLiteral("e.g. US residential 1"), QStringLiteral("Proxy name"));
    name.maxRunes = editorNameLimit;
    name_ = new AppTextField(name);
    column->addWidget(name_);
    column->addSpacing(editorGap);
    column->addWidget(new SectionLabel(QStringLiteral("Server")));
    // Empty until refreshScheme() places the protocol row in it.
    schemeSlot_ = new KeyedSlot;
    column->addWidget(schemeSlot_);
    const ProxyAddressFields address = addProxyAddressFields(
        column,
        life_.guard([this] { clearFieldError(hostError_); }),
        life_.guard([this] { clearFieldError(portError_); }),
        life_.guard([this] { absorbPaste(); }));
    host_ = address.host;
    port_ = address.port;
    // The paste note keeps its gap to the fields inside a holder that hides with it.
    pasteNote_ = padded(editorNote(pasteNoteText), QMargins(0, editorFieldGap, 0, 0));
    column->addWidget(pasteNote_);
    column->addSpacing(editorGap);
    const ProxySignInFields signIn = addProxySignInFields(column, life_.guard([this] {
        // Only the first edit needs a refresh, which drops the hint about a stored password; later
        // keystrokes change nothing there.
        if (!passwordEdited_) {
            passwordEdited_ = true;
            refresh();
        }
    }));
    username_ = signIn.username;
    password_ = signIn.password;
    column->addSpacing(editorGap);
    errorBox_ = new ProxyErrorBox;
    column->addWidget(errorBox_);
    column->addSpacing(editorGap);
    saveButton_ = new PrimaryButton(editorSaveLabel, life_.guard([this] { save(); }));
    column->addWidget(saveButton_);
    column->addSpacing(editorFieldGap);
    deleteButton_ = new SecondaryButton(QStringLiteral("Delete proxy"), life_.guard([this] { remove(); }));
    column->addWidget(deleteButton_);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(proxyPageWidth, body, this));
    AppScope::onFirstShow(this, [this] {
        // Set before anything below refreshes, because refreshHeader() returns early without it.
        started_ = true;
        // Later state changes refresh the header alone, so they cannot overwrite what is being
        // typed into the fields.
        AppState& state = AppScope::of(this, StatePart::session | StatePart::proxies | StatePart::phones, [this] { refreshHeader(); });
        if (proxyId_) {
            if (const SavedProxy* found = state.proxies().savedProxyOrNull(*proxyId_)) {
                // A copy, so the proxy being edited keeps its id and source even when the list
                // changes; the header looks up the latest entry separately.
                proxy_ = *found;
                name_->setText(found->name);
                scheme_ = ProxySchemes::orDefault(found->scheme);
                host_->setText(found->host);
                // A port of 0 is shown as an empty field, not as "0".
                port_->setText(found->port == 0 ? QString() : QString::number(found->port));
                username_->setText(found->username);
                // Only the fact that a password exists is known here; the field stays blank and
                // its hint speaks for the stored one.
                passwordStored_ = found->hasPassword;
            }
        }
        // A purchased proxy is shown, not changed.
        for (AppTextField* field : {name_, host_, port_, username_, password_}) field->setReadOnly(purchased());
        // The parent is the holder from padded(), so the gap goes along with the text.
        findChild<StyledText*>(QStringLiteral("purchased"))->parentWidget()->setVisible(purchased());
        pasteNote_->setVisible(!purchased());
        saveButton_->setVisible(!purchased());
        deleteButton_->setVisible(editing() && !purchased());
        refresh();
    });
}

void SavedProxyEditorScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// k is tested first, so any rejection wins over the count. savedText(3, 0) gives "Saved, and the 3
// phones using it follow", while savedText(3, 1) gives "Saved, but 1 of the phones using it
// rejected the change".
QString SavedProxyEditorScreen::savedText(int n, int k) {
    if (k >= 1) return QStringLiteral("Saved, but %1 of the phones using it rejected the change").arg(k);
    if (n == 0) return QStringLiteral("Proxy saved");
    if (n == 1) return QStringLiteral("Saved, and the phone using it follows");
    return QStringLiteral("Saved, and the %1 phones using it follow").arg(n);
}

// Asked first in the callbacks of waiting work, because the page can be left while a request or a
// sheet is open.
bool SavedProxyEditorScreen::stillShown() const { return Navigator::holds(this); }

// False while proxy_ is empty, so a page that adds a proxy is free to edit.
bool SavedProxyEditorScreen::purchased() const { return proxy_ && proxy_->source == QStringLiteral("purchased"); }

// Splits a whole proxy found in the host field over the other fields. With myhost:1080:bob:pw, the
// host keeps myhost, the port gets 1080, and the sign-in fields get bob and pw.
void SavedProxyEditorScreen::absorbPaste() {
    if (purchased()) return;
    const QString typed = host_->text().trimmed();
    std::optional<ProxyParts> parts = parseProxyLine(typed);
    if (!parts) parts = parseProxyInput(typed);
    // Text that is no proxy, or is already just the host, is left alone. This also makes a
    // repeated call harmless after a split.
    if (!parts || parts->host == typed) return;
    host_->setText(parts->host);
    // An unknown scheme is dropped and the chosen protocol stays. The parts below work alike: one
    // that the text lacks leaves its field as it was.
    if (parts->scheme && ProxySchemes::known(*parts->scheme)) scheme_ = *parts->scheme;
    if (parts->port) port_->setText(QString::number(*parts->port));
    if (parts->username) username_->setText(*parts->username);
    if (parts->password) {
        password_->setText(*parts->password);
        // Set here as well, so an update sends the pasted password without relying on setText() to
        // trigger the field's edit handler.
        passwordEdited_ = true;
    }
    error_.reset();
    refresh();
}

// back() returns a function, which is called at once; the header's back button gets the same one.
void SavedProxyEditorScreen::close() { SidePanel::back(this)(); }

void SavedProxyEditorScreen::failed(const QString& message) {
    error_ = message;
    refresh();
}

// Checks the fields, shows at most one address problem, and otherwise starts an add or an update.
void SavedProxyEditorScreen::save() {
    if (busy() || purchased()) return;
    // Must come before the fields are read: a whole proxy still sitting in the host field is split
    // first, and the check then sees its parts.
    absorbPaste();
    const QString host = host_->text().trimmed();
    const std::optional<qint64> port = proxyPortOf(port_->text());
    const std::optional<ProxyAddressProblem> problem = proxyAddressProblem(host, port);
    hostError_.reset();
    portError_.reset();
    // Both errors were just cleared and there is one problem at most, so the conditional picks
    // which of the two members receives the message.
    if (problem) (problem->field == ProxyAddressField::host ? hostError_ : portError_) = problem->message;
    refresh();
    // The calls below read *port without a check, so they depend on proxyAddressProblem()
    // reporting a missing port as a problem.
    if (problem) return;
    error_.reset();
    ProxiesArea& proxies = AppScope::read(this).proxies();
    // Taken as typed, unlike the trimmed username and name, since spaces can be part of a
    // password.
    const QString password = password_->text();
    const QString username = username_->text().trimmed();
    const QString name = name_->text().trimmed();
    const auto onFailure = [this](const ActionFailure& failure) {
        if (stillShown()) failed(failure.message);
    };
    if (!proxy_) {
        // The lambda holds copies of the checked values, so what is sent does not depend on later
        // edits to the fields.
        action_.start(
            [&proxies, host, port, scheme = scheme_, username, password, name] {
                return proxies.addSavedProxy(host, int(*port), scheme, username,
                                             password.isEmpty() ? std::nullopt : std::optional(password), name);
            },
            [this](const SavedProxy&) {
                if (!stillShown()) return;
                close();
                Toast::show(this, QStringLiteral("Proxy saved"), savedTone());
            },
            onFailure);
    } else {
        // An untouched field sends nullopt, so its blank text is not taken for a new password. A
        // field that was edited and then emptied sends an empty string, which is a different
        // request.
        const std::optional<QString> sent = passwordEdited_ ? std::optional(password) : std::nullopt;
        action_.start(
            [&proxies, id = proxy_->id, host, name, port, scheme = scheme_, username, sent] {
                return proxies.updateSavedProxy(id, host, name, int(*port), scheme, username, sent);
            },
            [this](const QList<ProxyDeviceApply>& applied) {
                if (!stillShown()) return;
                // One result for each phone the change was applied to. Three results with one
                // error give savedText(3, 1) and the warning look.
                const int n = int(applied.size());
                const int k = int(std::count_if(applied.begin(), applied.end(),
                                                [](const ProxyDeviceApply& one) { return one.applyError.has_value(); }));
                close();
                Toast::show(this, savedText(n, k), k >= 1 ? partlyTone() : savedTone());
            },
            onFailure);
    }
    // The action has started by now, so this shows the saving label and disables both buttons.
    refresh();
}

// Asks first, in words that depend on how many phones use the proxy, then deletes it.
void SavedProxyEditorScreen::remove() {
    if (busy() || !proxy_ || purchased()) return;
    const AppState& state = AppScope::read(this);
    // The list may have learnt of new users since the page opened.
    const SavedProxy* current = state.proxies().savedProxyOrNull(proxy_->id);
    // Falls back to the copy from opening when the list no longer has the proxy.
    const SavedProxy proxy = current ? *current : *proxy_;
    const qsizetype n = proxy.deviceIds.size();
    // With no users the text only says it is removed; with two it names who uses it and ends
    // "Those phones go back to a direct connection."
    const QString message = n == 0 ? QStringLiteral("It is removed from your saved proxies.")
                                   : proxyUsedBy(state, proxy) + QStringLiteral(". ") +
                                         (n == 1 ? QStringLiteral("That phone goes") : QStringLiteral("Those phones go")) +
                                         QStringLiteral(" back to a direct connection.");
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::info;
    // Captures whether the question mentioned phones, so the delete call carries exactly what was
    // agreed to.
    life_.start(showConfirmationSheet(this, QStringLiteral("Delete proxy"), message,
                                      QStringLiteral("Delete ") + proxy.label() + QStringLiteral("?"), options),
                editorArea, [this, id = proxy.id, used = n >= 1](bool confirmed) {
                    // busy() is tested again because the first test was made before the question
                    // was opened.
                    if (!confirmed || !stillShown() || busy()) return;
                    error_.reset();
                    ProxiesArea& proxies = AppScope::read(this).proxies();
                    action_.start([&proxies, id, used] { return proxies.deleteSavedProxy(id, used); },
                                  [this](const QList<ProxyDeviceApply>&) {
                                      if (!stillShown()) return;
                                      close();
                                      Toast::show(this, QStringLiteral("Proxy deleted"), savedTone());
                                  },
                                  [this, &proxies](const ActionFailure& failure) {
                                      if (!stillShown()) return;
                                      // Phones took up the proxy after they were counted.
                                      // Reloading the list lets the next try count them, name them
                                      // in the question and pass used as true.
                                      if (failure.refusal && failure.refusal->isProxyInUse()) {
                                          detach(proxies.loadSavedProxies(), editorArea);
                                          failed(QStringLiteral(
                                              "Phones started using this proxy just now. Try again to take it off them too."));
                                      } else {
                                          failed(failure.message);
                                      }
                                  });
                    // Shows the busy state, since the delete starts only now and not when remove()
                    // returns.
                    refresh();
                });
}

void SavedProxyEditorScreen::pickScheme() {
    if (busy() || purchased()) return;
    life_.start(pickProxyScheme(this, scheme_), editorArea, [this](const std::optional<QString>& chosen) {
        // No choice means the picker was dismissed, and the protocol stays.
        if (!chosen || !stillShown()) return;
        scheme_ = *chosen;
        refresh();
    });
}

// Takes the member by reference, so one method serves host and port. It returns early when there
// is no error, which spares a full refresh on ordinary typing.
void SavedProxyEditorScreen::clearFieldError(std::optional<QString>& error) {
    if (!error) return;
    error.reset();
    refresh();
}

// Copies the members to the widgets and never changes the text of an input field, so it can run in
// the middle of typing.
void SavedProxyEditorScreen::refresh() {
    refreshHeader();
    refreshScheme();
    host_->setError(hostError_);
    port_->setError(portError_);
    // The hint for a stored password applies only until the field is edited.
    password_->setHint(proxyPasswordHint(passwordStored_ && !passwordEdited_));
    errorBox_->setVisible(error_.has_value());
    errorBox_->setText(error_.value_or(QString()));
    saveButton_->setLabel(busy() ? editorSavingLabel : editorSaveLabel);
    saveButton_->setEnabled(!busy());
    deleteButton_->setEnabled(!busy());
}

// Runs from refresh() and on state changes. The title comes from the copy taken at opening, the
// subtitle from the latest list entry if there is one.
void SavedProxyEditorScreen::refreshHeader() {
    if (!started_) return;
    const QString title = proxy_ ? proxy_->label() : QStringLiteral("Add a proxy");
    // Who uses it comes from the latest list: it changes while the page is open.
    QString subtitle;
    if (proxy_) {
        const AppState& state = AppScope::read(this);
        const SavedProxy* latest = state.proxies().savedProxyOrNull(proxy_->id);
        subtitle = proxyUsedBy(state, latest ? *latest : *proxy_);
    }
    header_->setTitle(title);
    header_->setSubtitle(subtitle);
    header_->show();
}

void SavedProxyEditorScreen::refreshScheme() {
    // A purchased proxy's protocol is fixed: its row has no chevron and no tap. While a save or
    // a delete runs, the row keeps its chevron and takes no taps.
    const bool fixed = purchased();
    // The key stands for how the row behaves; when it changes, the slot builds a new row. "busy"
    // and "choice" look alike but differ in the tap handler.
    const QString key = fixed ? QStringLiteral("fixed") : busy() ? QStringLiteral("busy") : QStringLiteral("choice");
    schemeSlot_->place(key, [this, fixed] {
        SettingsRow::Options options;
        options.label = QStringLiteral("Protocol");
        options.chevron = !fixed;
        if (!fixed && !busy()) options.onTap = life_.guard([this] { pickScheme(); });
        schemeRow_ = new SettingsRow(options);
        return new SettingsGroup({schemeRow_});
    });
    // Set outside the builder, so a new protocol also reaches a row that was kept because its key
    // stayed the same.
    schemeRow_->setValue(proxySchemeLabel(scheme_));
}
