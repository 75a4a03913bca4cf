#include "shell/settings_sections.h"

#include "account/account_switcher.h"
#include "account/delete_account_screen.h"
#include "account/privacy_screen.h"
#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "account/signed_in_devices_screen.h"
#include "shell/settings_notifications.h"
#include "shell/settings_rows.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "support/developer_screen.h"
#include "support/help_centre.h"
#include "support/support_screen.h"
#include "support/support_thread.h"
#include "support/system_status.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/app_switch.h"
#include "widgets/focus_wrap.h"
#include "widgets/hairline.h"
#include "widgets/install_app_row.h"
#include "widgets/select_box.h"
#include "widgets/setting_row.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString sectionsArea = QStringLiteral("settings");

// The profile section's foot: a divider line along its top.
class ProfileBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1), AppColors::divider());
    }
};

// The scrolling column of a section. Its rows fold their controls under their labels only when
// narrow, so the least height the layout reports (every row folded) would make the column
// scroll at any size; its height for the width given is what counts.
class SectionList final : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The support section's page stack: Tab and Backtab wrap inside it.
class SupportStack final : public Navigator {
public:
    using Navigator::Navigator;

protected:
    bool focusNextPrevChild(bool next) override { return FocusWrap::moveWithin(this, next); }
};

}  // namespace

QFuture<QVariant> settingsPage(Navigator* stack, QWidget* page) {
    return stack->push(page, Navigator::Transition::paneFade);
}

SettingsBlock::SettingsBlock(const QString& title, const QString& description, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StyledText(title, [] { return AppText::headingXs(); }, true));
    if (!description.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(new StyledText(description, [] { return AppText::footnote().withSize(12).withHeight(1.45); }, true));
    }
    column->addSpacing(8);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addLayout(rows_);
}

void SettingsBlock::addRow(QWidget* row, bool visible) {
    rows_->addWidget(row);
    lines_ << row;
    if (!visible) hidden_ << row;
    placeDividers();
}

void SettingsBlock::setRowVisible(QWidget* row, bool visible) {
    if (visible == !hidden_.contains(row)) return;
    if (visible) hidden_.removeAll(row);
    else hidden_ << row;
    placeDividers();
}

void SettingsBlock::placeDividers() {
    // Laid anew each time: a divider stands between each two shown rows only.
    for (int i = rows_->count() - 1; i >= 0; --i) {
        if (auto* line = qobject_cast<Hairline*>(rows_->itemAt(i)->widget())) {
            delete rows_->takeAt(i);
            delete line;
        }
    }
    bool first = true;
    for (QWidget* row : std::as_const(lines_)) {
        const bool shown = !hidden_.contains(row);
        row->setVisible(shown);
        if (!shown) continue;
        if (!first) rows_->insertWidget(rows_->indexOf(row), new Hairline);
        first = false;
    }
}

SettingsBody::SettingsBody(AppState& state, SettingsSection section, std::optional<QString> ticketId,
                           SavePreference onChange, QWidget* parent)
    : QWidget(parent), state_(state), section_(section), ticketId_(std::move(ticketId)), save_(std::move(onChange)) {
    setAccessibleName(SettingsSections::label(section));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build());
    // The rows it keeps read the preferences, the local flags (the theme, the release checks)
    // and the release; the sections that are screens of their own follow for themselves.
    connect(&state_, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::flags | StatePart::preferences)) refresh();
    });
    refresh();
}

SettingsBody::~SettingsBody() = default;

void SettingsBody::follow(std::function<void()> refresh) { refreshers_.push_back(std::move(refresh)); }

void SettingsBody::refresh() {
    for (const auto& refresh : refreshers_) refresh();
}

QWidget* SettingsBody::scrolling(const QList<QWidget*>& blocks) {
    auto* list = new SectionList;
    auto* column = new QVBoxLayout(list);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(listMargins);
    column->setSpacing(0);
    for (int i = 0; i < blocks.size(); ++i) {
        if (i > 0 && qobject_cast<SettingsBlock*>(blocks[i]) && qobject_cast<SettingsBlock*>(blocks[i - 1]))
            column->addSpacing(blockGap);
        column->addWidget(blocks[i]);
    }
    column->addStretch(1);
    return clearScroll(list);
}

QWidget* SettingsBody::build() {
    switch (section_) {
    case SettingsSection::profile: return profile();
    case SettingsSection::security: return new SecurityScreen;
    case SettingsSection::sessions: return new SignedInDevicesScreen;
    case SettingsSection::appearance: return appearance();
    case SettingsSection::notifications: return scrolling({new NotificationsSettingsSection(state_)});
    case SettingsSection::privacy: return new PrivacyScreen;
    case SettingsSection::controls: return controls();
    case SettingsSection::behaviour: return behaviour();
    case SettingsSection::status: return status();
    case SettingsSection::support: return support();
    case SettingsSection::legal: return legal();
    case SettingsSection::developer: return new DeveloperScreen;
    }
    return new QWidget;
}

QWidget* SettingsBody::profile() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ProfileScreen, 1);
    auto* bar = new ProfileBar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(22, 13, 22, 14);   // 12 below the line
    row->addWidget(new AppTextButton(QStringLiteral("Log out"),
                                     life_.guard([this] { detach(signOutThisAccount(this), sectionsArea); })));
    row->addStretch(1);
    auto* remove = new AppTextButton(QStringLiteral("Delete account"), life_.guard([this] {
        const QPointer<Navigator> root = Navigator::rootOf(this);
        if (ModalRoute* dialog = ModalRoute::of(this)) dialog->close();
        if (root) detach(pushScreen(root, new DeleteAccountScreen), sectionsArea);
    }));
    remove->setColor(ColorRef(&AppColors::error));
    row->addWidget(remove);
    column->addWidget(bar);
    return holder;
}

QWidget* SettingsBody::support() {
    supportStack_ = new SupportStack;
    auto* first = new SupportScreen;
    settingsPage(supportStack_, first);
    if (ticketId_) {
        const QPointer<SupportScreen> page(first);
        const QString ticket = *ticketId_;
        // Pushed once the stack stands in the dialog, where the conversation looks for it.
        QMetaObject::invokeMethod(supportStack_, [page, ticket] {
            if (page) detach(openSupportThread(page, ticket), sectionsArea);
        }, Qt::QueuedConnection);
    }
    return supportStack_;
}

QWidget* SettingsBody::appearance() {
    auto* look = new SettingsBlock(QStringLiteral("Appearance"), QStringLiteral("How the app looks on this device."));
    AppState& state = state_;
    auto* theme = themeSelect(state);
    look->addRow(new SettingRow({.label = QStringLiteral("Theme"), .hint = {}, .info = {}}, theme));

    auto* phone = new SettingsBlock(QStringLiteral("An open phone"), QStringLiteral("How its picture fills the window."));
    auto* fullscreen = new AppSwitch(state.flags().fullscreenPhone(), [&state](bool on) {
        detach(state.flags().setFullscreenPhone(on), sectionsArea);
    }, QStringLiteral("Full screen phone"));
    phone->addRow(new SettingRow({.label = QStringLiteral("Full screen phone"), .hint = {}, .info = {}}, fullscreen));
    auto* fit = fitSelect(state, save_);
    phone->addRow(new SettingRow({.label = QStringLiteral("Screen fit"), .hint = {}, .info = {}}, fit));

    follow([&state, theme, fullscreen, fit] {
        theme->setValue(int(ThemeChoice::Value(state.themeChoice())));
        fullscreen->setValue(state.flags().fullscreenPhone());
        fit->setValue(int(StreamFit::Value(state.preferences().preferences().fit)));
    });
    return scrolling({look, phone, new InstallAppRow(true)});
}

QWidget* SettingsBody::controls() {
    auto* block = new SettingsBlock(
        QStringLiteral("Controls"),
        QStringLiteral("How you reach the keyboard, navigation keys, volume and the rest while a phone is open."));
    auto* rows = new ControlRows(state_, save_, block);
    follow([rows] { rows->refresh(); });

    auto* picture = new SettingsBlock(QStringLiteral("Picture"));
    AppState& state = state_;
    const SavePreference save = save_;
    auto* latency = new AppSwitch(state.preferences().preferences().lowestLatency(), [save](bool on) {
        save([on](Preferences& p) { p.setLowestLatency(on); });
    });
    picture->addRow(new SettingRow({.label = QStringLiteral("Lowest latency"),
                                    .hint = {},
                                    .info = QStringLiteral("Drops the short buffer that smooths out a shaky connection, "
                                                           "for the lowest delay. May stutter on a weak connection.")},
                                   latency));
    follow([&state, latency] { latency->setValue(state.preferences().preferences().lowestLatency()); });
    return scrolling({block, picture});
}

QWidget* SettingsBody::behaviour() {
    auto* block = new SettingsBlock(QStringLiteral("Behaviour"), QStringLiteral("These follow your account too."));
    AppState& state = state_;
    const SavePreference save = save_;
    auto* awake = new AppSwitch(state.preferences().preferences().keepAwake, [save](bool on) {
        save([on](Preferences& p) { p.keepAwake = on; });
    });
    block->addRow(new SettingRow({.label = QStringLiteral("Keep the screen awake"), .hint = {}, .info = {}}, awake));
    auto* haptics = new AppSwitch(state.preferences().preferences().haptics, [save](bool on) {
        save([on](Preferences& p) { p.haptics = on; });
    });
    block->addRow(new SettingRow({.label = QStringLiteral("Haptics"),
                                  .hint = {},
                                  .info = QStringLiteral("A light tap on controls and keys, where the hardware has them.")},
                                 haptics));
    block->addRow(diagnosticsRow());
    follow([&state, awake, haptics] {
        awake->setValue(state.preferences().preferences().keepAwake);
        haptics->setValue(state.preferences().preferences().haptics);
    });
    return scrolling({block});
}

QWidget* SettingsBody::status() {
    auto* block = new SettingsBlock(QStringLiteral("Help & status"),
                                    QStringLiteral("Guides and answers, and how the service is right now."));
    auto* help = new AppTextButton(QStringLiteral("Open"), life_.guard([this] { detach(openHelpCentre(this), sectionsArea); }));
    block->addRow(new SettingRow({.label = QStringLiteral("Help centre"), .hint = {}, .info = {}}, help));
    block->addRow(new SettingRow({.label = QStringLiteral("System status"),
                                  .hint = {},
                                  .info = QStringLiteral("Every region, and whether it has servers.")},
                                 systemStatusSummary()));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 6, 0, 0);
    column->addWidget(new SystemStatusList);
    return scrolling({block, list});
}

QWidget* SettingsBody::legal() {
    auto* block = new SettingsBlock(QStringLiteral("Legal"), QStringLiteral("The terms this account is held on."));
    auto* rows = new LegalRows(state_, block);
    follow([rows] { rows->refresh(); });
    return scrolling({block});
}
