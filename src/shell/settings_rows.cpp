#include "shell/settings_rows.h"

#include "models/preferences.h"
#include "platform/launcher.h"
#include "shell/settings_sections.h"
#include "site.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "support/check_for_update.h"
#include "support/developer_screen.h"
#include "support/developer_unlock.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/app_log.h"
#include "util/detach.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/page_opening.h"
#include "widgets/select_box.h"
#include "widgets/setting_row.h"
#include "widgets/toast.h"

namespace {

const QString rowsArea = QStringLiteral("settings");

template <typename Choice>
QList<QVariant> optionsOf() {
    QList<QVariant> options;
    for (auto value : Choice::all) options << int(value);
    return options;
}

template <typename Choice>
Choice choiceOf(const QVariant& value) {
    return Choice(typename Choice::Value(value.toInt()));
}

template <typename Choice>
QString labelOf(const QVariant& value) {
    return choiceOf<Choice>(value).label();
}

template <typename Choice>
QString explained(Choice choice) {
    return choice.label() + QStringLiteral(": ") + choice.hint() + QStringLiteral(".");
}

// Opens `address` and, when that fails while `view` is still shown, names it in a toast.
QCoro::Task<> openAddress(QPointer<QWidget> view, QString address, bool inApp) {
    const bool opened = inApp ? co_await Launcher::openInApp(address) : co_await Launcher::open(address);
    if (opened || !view) co_return;
    ToastOptions options;
    options.icon = &AppIcons::exclaim;
    Toast::show(view, address, options);
}

AppTextButton* linkButton(const QString& label, const QString& semanticLabel, const QString& address, bool inApp) {
    auto* button = new AppTextButton(label);
    button->setLink(true);
    button->setSemanticLabel(semanticLabel);
    // The toast for a failure shows on the button, if it is still there.
    const QPointer<QWidget> view(button);
    button->setTapAction([view, address, inApp] { detach(openAddress(view, address, inApp), rowsArea); });
    return button;
}

// Inside the dialog the developer page is its own section: a page pushed under the dialog
// would not be seen.
void openDeveloperSection(QWidget* context) {
    if (auto* dialog = qobject_cast<SettingsDialogRoute*>(ModalRoute::of(context))) {
        dialog->setSection(SettingsSection::developer);
        return;
    }
    detach(pushScreen(context, new DeveloperScreen), rowsArea);
}

}  // namespace

SelectBox* themeSelect(AppState& state) {
    return new SelectBox(int(ThemeChoice::Value(state.themeChoice())), optionsOf<ThemeChoice>(), &labelOf<ThemeChoice>,
                         [&state](const QVariant& value) {
                             detach(state.flags().setTheme(choiceOf<ThemeChoice>(value)), rowsArea);
                         },
                         QStringLiteral("Theme"));
}

SelectBox* fitSelect(AppState& state, const SavePreference& save) {
    return new SelectBox(int(StreamFit::Value(state.preferences().preferences().fit)), optionsOf<StreamFit>(),
                         &labelOf<StreamFit>,
                         [save](const QVariant& value) {
                             const StreamFit fit = choiceOf<StreamFit>(value);
                             save([fit](Preferences& p) { p.fit = fit; });
                         },
                         QStringLiteral("Screen fit"));
}

SettingRow* diagnosticsRow() {
    const bool written = !AppLog::logFile().isEmpty();
    auto* open = new AppTextButton(QStringLiteral("Open log"), [] { detach(AppLog::reveal(), rowsArea); });
    open->setEnabled(written);
    return new SettingRow({.label = QStringLiteral("Diagnostics"),
                           .hint = {},
                           .info = written ? QStringLiteral("A log of what the app did, kept on this machine. Nothing "
                                                            "in it is sent anywhere.")
                                           : QStringLiteral("A log of what the app did, kept while it runs.")},
                          open);
}

ControlRows::ControlRows(AppState& state, SavePreference save, SettingsBlock* block)
    : QObject(block), state_(state), save_(std::move(save)) {
    const Preferences& prefs = state.preferences().preferences();
    const SavePreference saveStyle = save_;
    styleBox_ = new SelectBox(int(ControlStyle::Value(prefs.controlStyle)), optionsOf<ControlStyle>(),
                              &labelOf<ControlStyle>,
                              [saveStyle](const QVariant& value) {
                                  const ControlStyle chosen = choiceOf<ControlStyle>(value);
                                  saveStyle([chosen](Preferences& p) { p.controlStyle = chosen; });
                              },
                              QStringLiteral("Control button"));
    styleRow_ = new SettingRow(
        {.label = QStringLiteral("Control button"), .hint = {}, .info = explained(prefs.controlStyle)}, styleBox_);
    const SavePreference saveBack = save_;
    backBox_ = new SelectBox(int(BackAction::Value(prefs.backAction)), optionsOf<BackAction>(), &labelOf<BackAction>,
                             [saveBack](const QVariant& value) {
                                 const BackAction chosen = choiceOf<BackAction>(value);
                                 saveBack([chosen](Preferences& p) { p.backAction = chosen; });
                             },
                             QStringLiteral("Back button"));
    backRow_ = new SettingRow(
        {.label = QStringLiteral("Back button"), .hint = {}, .info = explained(prefs.backAction)}, backBox_);
    block->addRow(styleRow_);
    block->addRow(backRow_);
    refresh();
}

void ControlRows::refresh() {
    // Changed in place: the box just used keeps its focus.
    const Preferences& prefs = state_.preferences().preferences();
    styleBox_->setValue(int(ControlStyle::Value(prefs.controlStyle)));
    styleRow_->setInfo(explained(prefs.controlStyle));

    // With no button on screen, Back is the only way to the controls, so it must open them.
    const bool fixed = prefs.controlStyle == ControlStyle::hidden;
    backBox_->setValue(int(fixed ? BackAction::controlsThenExit : BackAction::Value(prefs.backAction)));
    backBox_->setEnabled(!fixed);
    backRow_->setEnabledLook(!fixed);
    backRow_->setHint(fixed ? QStringLiteral("Fixed while the button is hidden") : QString());
    backRow_->setInfo(fixed ? QStringLiteral("Back opens the controls, then leaves. It has to while the control "
                                             "button is hidden, or nothing would open them.")
                            : explained(prefs.backAction));
}

LegalRows::LegalRows(AppState& state, SettingsBlock* block) : QObject(block), state_(state), block_(block) {
    const struct {
        const char* label;
        const char* semantic;
        const char* path;
    } pages[] = {
        {"Terms of service", "Open the terms of service", "/terms"},
        {"Privacy policy", "Open the privacy policy", "/privacy"},
        {"Acceptable use", "Open the acceptable use", "/acceptable-use"},
        {"Refund policy", "Open the refund policy", "/refunds"},
    };
    for (const auto& page : pages)
        block->addRow(new SettingRow({.label = QString::fromUtf8(page.label), .hint = {}, .info = {}},
                                     linkButton(QStringLiteral("Open"), QString::fromUtf8(page.semantic),
                                                Site::webPage(QString::fromUtf8(page.path)), true)));

    auto* version = new AppTextButton(Site::appVersion());
    version->setTextStyle(AppText::monoXs());
    version->setColor(ColorRef(&AppColors::textSecondary));
    const QPointer<QWidget> tapped(version);
    AppState* unlocking = &state;
    version->setTapAction([tapped, unlocking] {
        if (tapped) detach(DeveloperUnlock::tap(tapped, *unlocking, openDeveloperSection), rowsArea);
    });
    version_ = new SettingRow({.label = QStringLiteral("Version"),
                               .hint = {},
                               .info = QStringLiteral("What this copy of Orvane Cloud is: the number support asks for.")},
                              version);
    block->addRow(version_);

    AppState* holder = &state;
    check_ = new AppTextButton(QStringLiteral("Check now"));
    const QPointer<QWidget> checkView(check_);
    check_->setTapAction([holder, checkView] {
        if (checkView) detach(checkForUpdateFrom(checkView, *holder), rowsArea);
    });
    updates_ = new SettingRow({.label = QStringLiteral("Updates"),
                               .hint = {},
                               .info = QStringLiteral("Whether a newer version of Orvane Cloud has been published.")},
                              check_);
    block->addRow(updates_);

    autoSwitch_ = new AppSwitch(state.flags().autoUpdate(), [holder](bool on) {
        detach(holder->flags().setAutoUpdate(on), rowsArea);
    });
    autoUpdate_ = new SettingRow({.label = QStringLiteral("Install updates automatically"),
                                  .hint = {},
                                  .info = QStringLiteral("Updates download in the background and install the next time "
                                                         "Orvane Cloud opens.")},
                                 autoSwitch_);
    block->addRow(autoUpdate_, state.flags().selfUpdating());

    block->addRow(new SettingRow({.label = QStringLiteral("Created by"), .hint = {}, .info = {}},
                                 linkButton(QStringLiteral("Tarvell"), QStringLiteral("Tarvell"), Site::studioSite(), false)));
    refresh();
}

void LegalRows::refresh() {
    const LocalFlagsArea& flags = state_.flags();
    version_->setHint(flags.developerUnlocked() ? QStringLiteral("Developer settings are on") : QString());

    QString hint;
    if (flags.checkingForUpdate()) {
        hint = QStringLiteral("Asking the server...");
    } else if (const auto& last = flags.lastUpdateCheck()) {
        switch (*last) {
        case UpdateCheck::available:
            hint = QStringLiteral("Version ") + (state_.release() ? state_.release()->latest : QString()) +
                   QStringLiteral(" is out");
            break;
        case UpdateCheck::current: hint = QStringLiteral("This is the newest version"); break;
        case UpdateCheck::unpublished: hint = QStringLiteral("Nothing published for this platform yet"); break;
        case UpdateCheck::unreachable: hint = QStringLiteral("The server could not be reached"); break;
        }
    }
    updates_->setHint(hint);
    check_->setEnabled(!flags.checkingForUpdate());
    check_->setLabel(flags.checkingForUpdate() ? QStringLiteral("Checking...")
                     : flags.updateAvailable()  ? QStringLiteral("Get it")
                                                : QStringLiteral("Check now"));

    block_->setRowVisible(autoUpdate_, flags.selfUpdating());
    autoSwitch_->setValue(flags.autoUpdate());
    const auto& ready = flags.downloadedUpdateVersion();
    autoUpdate_->setHint(ready ? QStringLiteral("Version ") + *ready + QStringLiteral(" is ready") : QString());
}
