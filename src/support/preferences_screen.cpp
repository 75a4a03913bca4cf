/*
 * Builds the settings page for controls, picture and behaviour, with the sheet that picks a
 * control style and the list that picks the Back action. Data runs in a circle: refresh() copies
 * the stored preferences into the rows, a switch or a finished picker hands save() an edit of one
 * setting, and a change in the watched state calls refresh() again. The sheet keeps its selection
 * to itself until its button closes it, so trying out cards stores nothing. The page fills itself
 * on first show and asks for the preferences to be loaded after the next frame.
 */
#include "support/preferences_screen.h"

#include "account/account_page.h"
#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_switch.h"
#include "widgets/control_style_demo.h"
#include "widgets/keyed_slot.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString preferencesArea = QStringLiteral("controls page");

constexpr qreal cardRadius = 12;
constexpr int cardPadding = 10;
constexpr int cardLabelGap = 8;
constexpr int styleCardGap = 10;
constexpr int sheetTitleGap = 16;
constexpr int sheetDetailGap = 14;
constexpr int sheetButtonGap = 18;
constexpr qreal borderAlpha = 0.5;

// Takes the place of the Back action's label while the control style is hidden.
const QString backFixed = QStringLiteral("Opens the controls, then leaves");

}  // namespace

// ---- The style cards

StyleCard::StyleCard(ControlStyle style, ControlSide side, bool selected, Action onTap, QWidget* parent)
    : PressScale(0.97, parent), style_(style), selected_(selected),
      shown_(new Tween(selected ? 1 : 0, selectDuration, QEasingCurve::OutCubic, this)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(cardLabelGap);
    auto* demo = new ControlStyleDemo(style, side);
    demo->setFixedSize(demoWidth, demoWidth * 2);
    column->addWidget(demo, 0, Qt::AlignHCenter);
    // The colour follows the same tween as the card's ground, so label and card change together.
    label_ = new StyledText(style.label(), [this] {
        return AppText::labelStrong().withColor(AppColors::lerp(AppColors::textPrimary(), AppColors::accent(), shown_->value()));
    });
    label_->setAlignment(Qt::AlignCenter);
    column->addWidget(label_);
    setContent(content);
    setSemanticLabel(style.label());
    // The tween was created at the matching end already, so this mainly passes the state on to the
    // base class.
    setSelected(selected);
    setTapAction(std::move(onTap));
    connect(shown_, &Tween::changed, this, [this] {
        update();
        // The label reads the tween only when it paints.
        label_->update();
    });
}

// Keeps the card's own flag, the base class and the tween in step. A card that is not visible
// passes false to the tween along with its target, so only a card on screen asks for the change to
// be animated.
void StyleCard::setSelected(bool selected) {
    selected_ = selected;
    PressScale::setSelected(selected);
    shown_->animateTo(selected ? 1 : 0, isVisible());
    if (QWidget* inner = content()) inner->update();
    update();
}

// The tween's value blends both colours: 0 is the plain card with a divider edge, 1 the soft
// accent ground with a half-transparent accent edge, and values between appear while the selection
// moves.
void StyleCard::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = shown_->value();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = AppColors::lerp(AppColors::surface1(), AppColors::accentSoft(), t);
    const QColor edge = AppColors::lerp(AppColors::divider(), AppColors::withAlpha(AppColors::accent(), borderAlpha), t);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(ground);
    // A pen of width 1 is centred on its path, so the half-pixel inset keeps the whole border
    // inside the face.
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
}

// ---- The control-style sheet

ControlStyleSheet::ControlStyleSheet(ControlStyle current, ControlSide side, QWidget* parent)
    : QWidget(parent), selected_(current) {
    setAccessibleName(QStringLiteral("Control button"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StyledText(QStringLiteral("Control button"), [] { return AppText::titleXs(); }, true));
    column->addSpacing(sheetTitleGap);
    auto* row = new QHBoxLayout;
    row->setSpacing(styleCardGap);
    for (ControlStyle style : ControlStyle::all) {
        // The style is captured by value, as each card's tap must go on naming its own style after
        // the loop has moved on.
        auto* card = new StyleCard(style, side, style == current, [this, style] { select(style); });
        cards_ << card;
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    column->addSpacing(sheetDetailGap);
    // This text and the button's label start empty; select() fills them in.
    detail_ = new StyledText(QString(), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    column->addWidget(detail_);
    backNote_ = new StyledText(QStringLiteral("Back opens the controls; Back again leaves the phone."),
                               [] { return AppText::bodySm().withColor(&AppColors::accent); }, true);
    column->addWidget(backNote_);
    column->addSpacing(sheetButtonGap);
    use_ = new PrimaryButton(QString(), [this] {
        // The selection leaves the sheet as a plain int inside a QVariant, which
        // showControlStyleSheet() turns back into a style. Outside a route the button does
        // nothing.
        if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(int(ControlStyle::Value(selected_))));
    });
    use_->setFullWidth(true);
    column->addWidget(use_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(body, AppSheet::defaultPadding(), this));
    // The height depends on how the content lays out at a given width, so the policy has to
    // announce height-for-width for a parent layout to ask for it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Must stay last: select() uses the cards, both texts and the button, so all of them have to
    // exist by now.
    select(current);
}

// Brings everything that depends on the selection up to date at once: exactly the cards of this
// style are marked, and the hint, the Back note and the button's label follow. The constructor
// runs it too, so the first display and later taps share one path.
void ControlStyleSheet::select(ControlStyle style) {
    selected_ = style;
    for (StyleCard* card : std::as_const(cards_)) card->setSelected(card->style() == style);
    detail_->setText(style.hint());
    backNote_->setVisible(style == ControlStyle::hidden);
    use_->setLabel(QStringLiteral("Use ") + style.label().toLower());
}

// Gives the chosen style, or nullopt when the sheet closes without an answer, which arrives as an
// invalid QVariant. The caller can then tell a dismissal from picking the current style again.
QCoro::Task<std::optional<ControlStyle>> showControlStyleSheet(QWidget* context, ControlStyle current, ControlSide side) {
    const AppSheetRoute::Builder build = [current, side](QWidget* scope) {
        return new ControlStyleSheet(current, side, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    if (!answer.isValid()) co_return std::nullopt;
    const int value = answer.toInt();
    // The number is matched against the known styles instead of being cast, so one that fits none
    // of them gives nullopt and not an invalid style.
    for (ControlStyle style : ControlStyle::all)
        if (int(ControlStyle::Value(style)) == value) co_return style;
    co_return std::nullopt;
}

// Rows are built in the order of BackAction::all, so a row's index is also the index of its
// action. That is what lets the picked number be looked up in the same list; filtering or sorting
// the rows would break it.
QCoro::Task<std::optional<BackAction>> pickBackAction(QWidget* context, BackAction current) {
    QList<ChoiceLine> lines;
    int at = 0;
    for (int i = 0; i < int(BackAction::all.size()); ++i) {
        const BackAction action = BackAction::all.at(i);
        lines << ChoiceLine{action.label(), action.hint()};
        // Marks the row of the current action. If none matches, the first row stays marked.
        if (action == current) at = i;
    }
    const std::optional<int> picked = co_await pickFromList(context, QStringLiteral("Back button"), lines, at);
    if (!picked) co_return std::nullopt;
    co_return BackAction(BackAction::all.at(*picked));
}

// ---- The page

PreferencesScreen::PreferencesScreen(QWidget* parent) : SettingsPageFrame(QStringLiteral("Controls"), parent) {
    QVBoxLayout* page = column();
    note_ = new SettingsNote(QStringLiteral("This server does not sync preferences yet, so these apply on this device for now."));
    // Stays hidden until refresh() has asked whether the server can store preferences, so the note
    // does not flash up first.
    note_->hide();
    page->addWidget(note_);
    page->addSpacing(labelGap);

    page->addWidget(new SectionLabel(QStringLiteral("Controls")));
    page->addSpacing(labelGap);
    SettingsRow::Options styleOptions;
    styleOptions.label = QStringLiteral("Control button");
    styleOptions.chevron = true;
    styleOptions.onTap = [this] { chooseStyle(); };
    styleRow_ = new SettingsRow(styleOptions);
    // Left empty here, because the kind of Back row depends on the control style; refresh() places
    // it.
    backSlot_ = new KeyedSlot;
    page->addWidget(new SettingsGroup({styleRow_, backSlot_}));
    page->addSpacing(sectionGap);

    // Makes a switch and the row that holds it. The setter tells which field the switch edits, and
    // a flip sends only that edit to save(). The switch is returned as well, since refresh() needs
    // it later to show the stored value; until then it stands at off.
    const auto switchRow = [this](const QString& label, const QString& info, std::function<void(Preferences&, bool)> set) {
        auto* toggle = new AppSwitch(false, [this, set](bool on) {
            save([set, on](Preferences& p) { set(p, on); });
        });
        SettingsRow::Options options;
        options.label = label;
        options.info = info;
        options.trailing = toggle;
        return std::pair{toggle, new SettingsRow(options)};
    };
    page->addWidget(new SectionLabel(QStringLiteral("Picture")));
    page->addSpacing(labelGap);
    auto [latency, latencyRow] = switchRow(
        QStringLiteral("Lowest latency"),
        QStringLiteral("Drops the short buffer that smooths out a shaky connection, for the lowest delay. May stutter on a "
                       "weak connection."),
        [](Preferences& p, bool on) { p.setLowestLatency(on); });
    latency_ = latency;
    page->addWidget(new SettingsGroup({latencyRow}));
    page->addSpacing(sectionGap);

    page->addWidget(new SectionLabel(QStringLiteral("Behaviour")));
    page->addSpacing(labelGap);
    auto [awake, awakeRow] = switchRow(QStringLiteral("Keep screen awake"), QString(),
                                       [](Preferences& p, bool on) { p.keepAwake = on; });
    auto [haptics, hapticsRow] = switchRow(QStringLiteral("Haptics"), QString(),
                                           [](Preferences& p, bool on) { p.haptics = on; });
    awake_ = awake;
    haptics_ = haptics;
    page->addWidget(new SettingsGroup({awakeRow, hapticsRow}));
    page->addStretch(1);
    // The constructor reads no state. On first show the page subscribes to the session and
    // preferences parts, and the direct refresh() call fills the rows with what is already held,
    // before any loading.
    AppScope::onFirstShow(this, [this] {
        AppState& state = AppScope::of(this, StatePart::session | StatePart::preferences, [this] { refresh(); });
        refresh();
        AppState* holder = &state;
        afterNextFrame(this, [holder] {
            // The state comes in as a parameter and not as a capture: a coroutine's frame keeps
            // its parameters, while captures live in the lambda object, which may be gone once the
            // coroutine suspends. The page itself is not used inside, so it may close during the
            // load, but the AppState must outlive it.
            detach([](AppState* state) -> QCoro::Task<> {
                try {
                    co_await state->preferences().loadPreferences();
                } catch (const ApiException&) {
                    // The page keeps what it shows.
                }
            }(holder), preferencesArea);
        });
    });
}

// Copies the state into the widgets and can run any number of times. It needs the widgets the
// constructor makes, but no earlier refresh.
void PreferencesScreen::refresh() {
    const PreferencesArea& area = AppScope::read(this).preferences();
    const Preferences& prefs = area.preferences();
    note_->setVisible(!area.serverPreferencesAvailable());
    latency_->setValue(prefs.lowestLatency());
    awake_->setValue(prefs.keepAwake);
    haptics_->setValue(prefs.haptics);

    const ControlStyle style = prefs.controlStyle;
    styleRow_->setStatus(style.label());
    // With no button on screen Back is the only way to the controls, so it cannot be changed.
    const bool fixed = style == ControlStyle::hidden;
    const QString backStatus = fixed ? backFixed : prefs.backAction.label();
    // The key names the two forms of the row: fixed has no chevron, no tap action and is disabled,
    // free has all three the other way round. The builder depends on nothing but that flag, so the
    // key says all there is to know about which row is needed.
    auto* back = backSlot_->place(fixed ? QStringLiteral("fixed") : QStringLiteral("free"), [this, fixed] {
        SettingsRow::Options options;
        options.label = QStringLiteral("Back button");
        options.chevron = !fixed;
        if (!fixed) options.onTap = [this] { chooseBack(); };
        auto* row = new SettingsRow(options);
        row->setEnabled(!fixed);
        return row;
    });
    // Set outside the builder, because the label of the Back action can change while the key stays
    // free.
    back->setStatus(backStatus);
}

// Takes an edit and not a finished Preferences, so no old copy of the other settings travels along
// from the moment a picker was opened. The edit is captured by value, since the save may still
// need it after this call returns.
void PreferencesScreen::save(std::function<void(Preferences&)> change) {
    AppState* state = &AppScope::read(this);
    PreferencesArea::PreferencesChange named = std::move(change);
    startSave(save_, this, [state, named]() mutable { return state->preferences().updatePreferences(named); });
}

// Opens the sheet with the stored style and side. The reference to the preferences is only read
// while starting it; the callback works from the answer alone. Confirming the style that is
// already set still goes through save().
void PreferencesScreen::chooseStyle() {
    const Preferences& prefs = AppScope::read(this).preferences().preferences();
    life_.start(showControlStyleSheet(this, prefs.controlStyle, prefs.controlSide), preferencesArea,
                [this](const std::optional<ControlStyle>& chosen) {
                    // No answer means the sheet was dismissed, and the page may have gone out of
                    // view while it was open; in both cases nothing is saved.
                    if (!chosen || !stillShown()) return;
                    const ControlStyle style = *chosen;
                    save([style](Preferences& p) { p.controlStyle = style; });
                });
}

// Reachable only from the free form of the Back row, as the fixed one has no tap action. The
// current action is copied before the list opens and serves only to mark its row.
void PreferencesScreen::chooseBack() {
    const BackAction current = AppScope::read(this).preferences().preferences().backAction;
    life_.start(pickBackAction(this, current), preferencesArea, [this](const std::optional<BackAction>& chosen) {
        if (!chosen || !stillShown()) return;
        const BackAction action = *chosen;
        save([action](Preferences& p) { p.backAction = action; });
    });
}
