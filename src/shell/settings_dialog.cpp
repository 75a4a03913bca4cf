#include "shell/settings_dialog.h"

#include "api/api_exception.h"
#include "shell/settings_host.h"
#include "shell/settings_nav.h"
#include "shell/settings_sections.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/curves.h"
#include "theme/shadows.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_theme.h"
#include "widgets/shared_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct SectionEntry {
    SettingsSection section;
    const char* name;
    const char* label;
    const char* group;
    const IconSpec* icon;
    std::initializer_list<const char*> keywords;
};

const SectionEntry& entryOf(SettingsSection section) {
    static const SectionEntry entries[] = {
        {SettingsSection::profile, "profile", "Profile", "Account", &AppIcons::person, {"name", "email", "avatar", "photo"}},
        {SettingsSection::security, "security", "Sign-in & security", "Account", &AppIcons::shield,
         {"password", "passkey", "two factor", "2fa", "authenticator"}},
        {SettingsSection::sessions, "sessions", "Where you're signed in", "Account", &AppIcons::phone,
         {"devices", "browsers", "sign out", "sessions"}},
        {SettingsSection::appearance, "appearance", "Appearance", "This app", &AppIcons::sparkle,
         {"theme", "light", "dark", "colour", "color", "full screen", "fullscreen", "fit", "fill", "picture"}},
        {SettingsSection::notifications, "notifications", "Notifications", "This app", &AppIcons::bell,
         {"push", "email", "quiet hours", "alerts"}},
        {SettingsSection::privacy, "privacy", "Privacy", "This app", &AppIcons::shield,
         {"privacy", "analytics", "crash", "reports", "data", "tracking"}},
        {SettingsSection::controls, "controls", "Controls", "Phones", &AppIcons::sliders,
         {"control button", "back", "navigation keys", "tour", "side"}},
        {SettingsSection::behaviour, "behaviour", "Behaviour", "Phones", &AppIcons::settings,
         {"awake", "sleep", "haptics", "logs", "diagnostics"}},
        {SettingsSection::status, "status", "Help & status", "Help", &AppIcons::wifi,
         {"help centre", "help center", "guides", "answers", "status", "outage", "regions"}},
        {SettingsSection::support, "support", "Support", "Help", &AppIcons::headset,
         {"contact", "help", "problem", "bug", "ticket", "conversation", "message us"}},
        {SettingsSection::legal, "legal", "Legal", "Help", &AppIcons::link, {"terms", "privacy", "acceptable use", "refund"}},
        {SettingsSection::developer, "developer", "Developer", "Help", &AppIcons::settings,
         {"developer", "diagnostics", "latency", "tour", "welcome", "log"}},
    };
    for (const auto& entry : entries)
        if (entry.section == section) return entry;
    return entries[0];
}

constexpr SettingsSection allSections[] = {
    SettingsSection::profile,  SettingsSection::security, SettingsSection::sessions, SettingsSection::appearance,
    SettingsSection::notifications, SettingsSection::privacy, SettingsSection::controls, SettingsSection::behaviour,
    SettingsSection::status,   SettingsSection::support,  SettingsSection::legal,    SettingsSection::developer,
};

const QString dialogArea = QStringLiteral("settings");

}  // namespace

// The dialog's surface: bg, and unless it fills the window a hairline border and round corners.
class SettingsDialogCard final : public QWidget {
public:
    using QWidget::QWidget;
    void setRadius(qreal radius) {
        radius_ = radius;
        setProperty(AppTheme::roundedCornersProperty, radius);   // the body's scroll bars keep off them
        update();
    }
    qreal radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (radius_ <= 0) {
            p.fillRect(rect(), AppColors::bg());
            return;
        }
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::bg());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    qreal radius_ = 0;
};

namespace SettingsSections {

QList<SettingsSection> shown(const AppState& state) {
    QList<SettingsSection> sections;
    for (SettingsSection section : allSections)
        if (section != SettingsSection::developer || state.flags().developerUnlocked()) sections << section;
    return sections;
}

QString label(SettingsSection section) { return QString::fromUtf8(entryOf(section).label); }
QString name(SettingsSection section) { return QString::fromLatin1(entryOf(section).name); }
QString group(SettingsSection section) { return QString::fromUtf8(entryOf(section).group); }
const IconSpec& icon(SettingsSection section) { return *entryOf(section).icon; }

QStringList keywords(SettingsSection section) {
    QStringList words;
    for (const char* word : entryOf(section).keywords) words << QString::fromUtf8(word);
    return words;
}

bool matches(SettingsSection section, const QString& text) {
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty() || label(section).toLower().contains(needle) || group(section).toLower().contains(needle))
        return true;
    for (const QString& word : keywords(section))
        if (word.contains(needle)) return true;
    return false;
}

std::optional<SettingsSection> named(const AppState& state, const QString& name) {
    for (SettingsSection section : shown(state))
        if (SettingsSections::name(section) == name) return section;
    return std::nullopt;
}

}  // namespace SettingsSections

SettingsDialogRoute::SettingsDialogRoute(AppState& state, SettingsSection section, std::optional<QString> ticketId)
    : ModalRoute(duration, Curves::easeOutCubic()),
      state_(state),
      section_(section),
      ticketId_(std::move(ticketId)),
      card_(new SettingsDialogCard(this)),
      host_(new SettingsHost(card_)),
      searchText_(new SharedText(this)),
      saveAction_(dialogArea) {
    setBarrier(&AppColors::scrim);
    setBarrierLabel(QStringLiteral("Close settings"));
    card_->setAccessibleName(QStringLiteral("Settings"));
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(host_);

    const PickSection pick = life_.guard([this](SettingsSection picked) { setSection(picked); });
    auto* column = new QVBoxLayout(host_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new SettingsTitleBar(pick);
    column->addWidget(titleBar_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new SettingsRail(searchText_, life_.guard([this](const QString& text) { search(text); }), pick);
    row->addWidget(rail_);
    bodyHolder_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyHolder_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bodyHolder_, 1);
    column->addLayout(row, 1);
    bodyHolder_->installEventFilter(this);

    shown_ = SettingsSections::shown(state_);
    // Asked for a section that is not offered (developer settings still locked): the last one.
    if (!shown_.contains(section_)) section_ = shown_.last();
    refreshSections();
    showBody();
    // Whether developer settings are unlocked.
    connect(&state_, &AppState::changedIn, this, [this](const StateChange& change) {
        if (!change.touches(StatePart::session | StatePart::flags)) return;
        const QList<SettingsSection> now = SettingsSections::shown(state_);
        if (now == shown_) return;
        shown_ = now;
        if (!shown_.contains(section_)) setSection(shown_.last());
        refreshSections();
    });

    // The saved preferences may be newer than the session's copy; a failure leaves that copy.
    afterNextFrame(card_, life_.guard([this] {
        detach([](AppState* state) -> QCoro::Task<> {
            try {
                co_await state->preferences().loadPreferences();
            } catch (const ApiException&) {
            }
        }(&state_), dialogArea);
    }));
}

SettingsDialogRoute::~SettingsDialogRoute() = default;

QWidget* SettingsDialogRoute::card() const { return card_; }

QRectF SettingsDialogRoute::placement(const QSizeF& window) {
    if (modalFillsWindow(window, comfortable)) return QRectF(QPointF(0, 0), window);
    const qreal w = std::min({maxWidthFactor * window.width(), maxWidth, window.width() - 2 * margin});
    const qreal h = std::min({maxHeightFactor * window.height(), maxHeight, window.height() - 2 * margin});
    return {(window.width() - w) / 2, (window.height() - h) / 2, w, h};
}

void SettingsDialogRoute::placeContent() {
    fillsWindow_ = modalFillsWindow(size(), comfortable);
    const QRectF box = placement(size());
    const qreal r = fillsWindow_ ? 0 : radius;
    card_->setRadius(r);
    titleBar_->setCornerRadius(r);
    rail_->setCornerRadius(r);
    layoutFor(box.width());
    card_->setGeometry(box.toRect());
    clipBody();
}

void SettingsDialogRoute::clipBody() {
    // The body's own grounds and scroll bars are square: kept inside the card's rounded corners,
    // a pixel in from its outline.
    if (fillsWindow_ || bodyHolder_->size().isEmpty()) {
        bodyHolder_->clearMask();
        return;
    }
    QPainterPath inside;
    inside.addRoundedRect(QRectF(card_->rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    inside.translate(-bodyHolder_->mapTo(card_, QPoint(0, 0)));
    bodyHolder_->setMask(QRegion(inside.toFillPolygon().toPolygon()));
}

bool SettingsDialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bodyHolder_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) clipBody();
    return ModalRoute::eventFilter(watched, event);
}

void SettingsDialogRoute::layoutFor(qreal contentWidth) {
    const bool wide = contentWidth >= wideFrom;
    if (wide == wide_ && rail_->isVisibleTo(host_) == wide) return;
    wide_ = wide;
    rail_->setVisible(wide);
    titleBar_->setNarrow(!wide);
    refreshSections();
}

void SettingsDialogRoute::setSection(SettingsSection section) {
    if (section == section_) return;
    section_ = section;
    refreshSections();
    showBody();
}

void SettingsDialogRoute::search(const QString& text) {
    search_ = text;
    const QList<SettingsSection> found = listed();
    if (!found.isEmpty() && !found.contains(section_)) {
        setSection(found.first());
        return;
    }
    refreshSections();
}

QList<SettingsSection> SettingsDialogRoute::listed() const {
    QList<SettingsSection> found;
    for (SettingsSection section : shown_)
        if (SettingsSections::matches(section, search_)) found << section;
    return found;
}

void SettingsDialogRoute::refreshSections() {
    titleBar_->setSections(shown_, section_);
    rail_->setSections(listed(), section_, search_);
}

void SettingsDialogRoute::showBody() {
    const SavePreference save = life_.guard([this](PreferenceChange change) { savePreference(std::move(change)); });
    // The conversation opens with the first support page only; coming back to Support later
    // shows the page itself.
    std::optional<QString> ticket;
    if (section_ == SettingsSection::support) ticket = std::exchange(ticketId_, std::nullopt);
    auto* body = new SettingsBody(state_, section_, ticket, save);
    if (body_) {
        delete bodyHolder_->layout()->replaceWidget(body_, body);
        body_->hide();
        body_->deleteLater();
    } else {
        bodyHolder_->layout()->addWidget(body);
    }
    body_ = body;
}

void SettingsDialogRoute::savePreference(PreferenceChange change) {
    saveAction_.start([state = &state_, change = std::move(change)] { return state->preferences().updatePreferences(change); },
                      [] {},
                      [this](const ActionFailure& failure) {
                          // Only the service's refusal is told. A change made just before the dialog
                          // closed says nothing once it is gone.
                          if (!failure.refusal || isClosing()) return;
                          Toast::show(this, QStringLiteral("Couldn't save: ") + failure.refusal->message(),
                                      ToastOptions::warning());
                      });
}

QList<QWidget*> SettingsDialogRoute::cards() const { return {card_}; }

void SettingsDialogRoute::paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) {
    const QRectF box = card->geometry();
    growFromCentre(painter, box, shown, startScale);
    // The shadow comes and goes with the card rather than popping in at the end.
    if (!fillsWindow_) Shadows::paint(painter, Shadows::card(), box, radius);
    painter.drawPixmap(box.topLeft(), snapshot);
}

void SettingsDialogRoute::paintEvent(QPaintEvent* event) {
    ModalRoute::paintEvent(event);
    if (isTransitioning() || fillsWindow_) return;   // the snapshot brings its own shadow
    QPainter p(this);
    Shadows::paint(p, Shadows::card(), QRectF(card_->geometry()), radius);
}

QCoro::Task<> showSettingsDialog(QWidget* context, SettingsSection section, std::optional<QString> ticketId) {
    if (!context) co_return;
    AppState& state = AppScope::read(context);
    co_await ModalRoute::open(context, new SettingsDialogRoute(state, section, std::move(ticketId)));
}
