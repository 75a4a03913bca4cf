/*
 * Builds the settings page for the theme, full-screen phones and the screen fit, and paints the
 * previews in its theme rows. Taps do not mark a theme row themselves: they start a write to the
 * app state, and refresh() reads the state back and moves the check mark. The theme and the
 * full-screen switch are written through the flags, while the fit comes from an awaited picker and
 * is saved through the preferences. State is first read when the page is shown, so the widgets are
 * built with placeholder values.
 */
#include "support/appearance_screen.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_switch.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString appearanceArea = QStringLiteral("appearance page");

constexpr int optionPaddingX = 14;
constexpr int optionPaddingY = 10;
constexpr int optionGap = 14;
constexpr qreal checkSize = 18;

}  // namespace

// A check mark whose opacity follows a tween.
class ThemeCheckMark final : public QWidget {
public:
    // The tween starts at its final value, so a mark created as shown does not fade in. Mouse
    // events pass through to the row, which handles the tap.
    explicit ThemeCheckMark(bool shown, QWidget* parent = nullptr)
        : QWidget(parent), fade_(new Tween(shown ? 1 : 0, ThemeOption::checkFade, QEasingCurve::OutCubic, this)) {
        setFixedSize(int(checkSize), int(checkSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(fade_, &Tween::changed, this, qOverload<>(&QWidget::update));
    }
    // Hides QWidget::show() for callers that hold this type. A mark that is not visible takes its
    // new value without a fade, as nobody would see it.
    void show(bool shown, bool animate) { fade_->animateTo(shown ? 1 : 0, animate && isVisible()); }
    qreal opacity() const { return fade_->value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (fade_->value() <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fade_->value());
        IconPainter::paint(p, AppIcons::check, QRectF(rect()), AppColors::accent());
    }

private:
    Tween* fade_;
};

// ---- The thumbnail

void ThumbnailPainter::paintMiniature(QPainter& p, QSizeF box, const AppPalette& c) {
    // The offsets are fixed pixels chosen against the box edges, so the box has to be near 46 by
    // 58. At that size the card spans (6, 8) to (40, 38), the accent bar (10, 26) to (34, 33), the
    // bottom bar starts at y 44 and the dots sit at x 11.5, 23 and 34.5.
    const qreal w = box.width();
    const qreal h = box.height();
    // Scales the colour's own alpha instead of replacing it: 0.55 on an opaque colour gives 0.55,
    // on a half transparent one 0.275.
    const auto faded = [](QColor color, qreal alpha) {
        color.setAlphaF(color.alphaF() * alpha);
        return color;
    };
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(0, 0, w, h), c.bg);
    p.setBrush(c.surface1);
    p.setPen(QPen(c.border, 1));
    p.drawRoundedRect(QRectF(QPointF(6, 8), QPointF(w - 6, h - 20)), 5, 5);
    // Only the card has an outline; with the pen left on, the bars and dots would get one too.
    p.setPen(Qt::NoPen);
    p.setBrush(faded(c.textSecondary, 0.55));
    p.drawRoundedRect(QRectF(QPointF(10, 13), QPointF(w - 14, 16)), 1.5, 1.5);
    p.setBrush(faded(c.textMuted, 0.45));
    p.drawRoundedRect(QRectF(QPointF(10, 19), QPointF(w - 20, 22)), 1.5, 1.5);
    p.setBrush(c.accent);
    p.drawRoundedRect(QRectF(QPointF(10, h - 32), QPointF(w - 12, h - 25)), 3.5, 3.5);
    p.fillRect(QRectF(QPointF(0, h - 14), QPointF(w, h)), c.navSurface);
    p.setBrush(c.accent);
    p.drawEllipse(QPointF(w / 4, h - 7), 2, 2);
    p.setBrush(faded(c.textMuted, 0.5));
    p.drawEllipse(QPointF(w / 2, h - 7), 2, 2);
    p.drawEllipse(QPointF(3 * w / 4, h - 7), 2, 2);
}

void ThumbnailPainter::paint(QPainter& p, QSizeF box, ThemeChoice choice, const QColor& outline) {
    const qreal w = box.width();
    const qreal h = box.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    // Rounds the corners of everything the miniature paints, including its square background fill.
    p.setClipPath(shape);
    if (choice == ThemeChoice::system) {
        // Twice, each clipped to its side of the top-right to bottom-left diagonal.
        QPainterPath upper;
        upper.addPolygon(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(0, h)}));
        upper.closeSubpath();
        QPainterPath lower;
        lower.addPolygon(QPolygonF({QPointF(w, 0), QPointF(w, h), QPointF(0, h)}));
        lower.closeSubpath();
        p.save();
        // Intersecting keeps the rounded corners, where replacing the clip would lose them. The
        // restore() after each half brings back the rounded clip alone, so the second triangle is
        // not cut by the first.
        p.setClipPath(upper, Qt::IntersectClip);
        paintMiniature(p, box, AppPalette::darkPalette());
        p.restore();
        p.save();
        p.setClipPath(lower, Qt::IntersectClip);
        paintMiniature(p, box, AppPalette::lightPalette());
        p.restore();
    } else {
        paintMiniature(p, box, choice == ThemeChoice::light ? AppPalette::lightPalette() : AppPalette::darkPalette());
    }
    // The clip goes before the outline is drawn, so that its edge does not eat into the line. A 1
    // pixel pen is centred on its path, so the half pixel inset puts the stroke exactly on the
    // outermost pixels, from 0 to 1 on the left.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(QRectF(0, 0, w, h).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

ThemeThumbnail::ThemeThumbnail(ThemeChoice choice, QWidget* parent) : QWidget(parent), choice_(choice) {
    setFixedSize(ThumbnailPainter::size.toSize());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemeThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The border colour is fetched at each paint, so a palette change needs only a repaint.
    ThumbnailPainter::paint(p, QSizeF(size()), choice_, AppColors::border());
}

// ---- The theme rows

ThemeOption::ThemeOption(ThemeChoice choice, bool selected, Action onTap, QWidget* parent)
    : PressScale(0.99, parent), choice_(choice), selected_(selected) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(optionPaddingX, optionPaddingY, optionPaddingX, optionPaddingY);
    row->setSpacing(optionGap);
    row->addWidget(new ThemeThumbnail(choice));
    // The style is a function that reads selected_, so the same label can change colour and weight
    // without being rebuilt.
    auto* label = new StyledText(choice.label(), [this] {
        return selected_ ? AppText::labelLg().withColor(&AppColors::accent).withWeight(600) : AppText::labelLg();
    });
    row->addWidget(label, 1, Qt::AlignVCenter);
    check_ = new ThemeCheckMark(selected);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    setContent(content);
    setHoverFill(true);
    setHaptic(false);
    setSemanticLabel(choice.label());
    // Qualified on purpose: this class's own setSelected() would return at once, since selected_
    // already holds the value, and the base would never be told.
    PressScale::setSelected(selected);
    setTapAction(std::move(onTap));
}

void ThemeOption::setSelected(bool selected, bool animate) {
    // refresh() calls this on every row, so an unchanged row must return here and leave a running
    // fade alone.
    if (selected == selected_) return;
    // Set before the children repaint, because the label's style reads it.
    selected_ = selected;
    PressScale::setSelected(selected);
    check_->show(selected, animate);
    // The label is not told of the change, so the whole content is asked to repaint.
    if (QWidget* inner = content()) {
        for (QWidget* child : inner->findChildren<QWidget*>()) child->update();
    }
}

qreal ThemeOption::checkOpacity() const { return check_->opacity(); }

// ---- The fit picker

QCoro::Task<std::optional<StreamFit>> pickStreamFit(QWidget* context, StreamFit current) {
    QList<ChoiceLine> lines;
    // Stays at the first line if the current fit is not in the list.
    int at = 0;
    for (int i = 0; i < int(StreamFit::all.size()); ++i) {
        const StreamFit fit = StreamFit::all.at(i);
        lines << ChoiceLine{fit.label(), fit.hint()};
        if (fit == current) at = i;
    }
    const std::optional<int> picked = co_await pickFromList(context, QStringLiteral("Screen fit"), lines, at);
    if (!picked) co_return std::nullopt;
    // The lines were added in the order of StreamFit::all, so the picked index leads straight back
    // to its fit.
    co_return StreamFit(StreamFit::all.at(*picked));
}

// ---- The page

AppearanceScreen::AppearanceScreen(QWidget* parent) : SettingsPageFrame(QStringLiteral("Appearance"), parent) {
    QVBoxLayout* page = column();
    page->addWidget(new SectionLabel(QStringLiteral("Theme")));
    page->addSpacing(labelGap);
    QList<QWidget*> themes;
    for (ThemeChoice choice : ThemeChoice::all) {
        // Built unselected; the first refresh() marks the current theme. The tap callback is
        // guarded by life_ because it uses the page.
        auto* option = new ThemeOption(choice, false, life_.guard([this, choice] {
            detach(AppScope::read(this).flags().setTheme(choice), appearanceArea);
        }));
        // The same rows go into two lists: options_ keeps their type for refresh(), themes is what
        // the group accepts.
        options_ << option;
        themes << option;
    }
    page->addWidget(new SettingsGroup(themes));
    page->addSpacing(sectionGap);

    page->addWidget(new SectionLabel(QStringLiteral("An open phone")));
    page->addSpacing(labelGap);
    fullscreen_ = new AppSwitch(false, life_.guard([this](bool on) {
        detach(AppScope::read(this).flags().setFullscreenPhone(on), appearanceArea);
    }), QStringLiteral("Full screen phone"));
    SettingsRow::Options full;
    full.label = QStringLiteral("Full screen phone");
    full.trailing = fullscreen_;
    SettingsRow::Options fitOptions;
    fitOptions.label = QStringLiteral("Screen fit");
    fitOptions.chevron = true;
    fitOptions.onTap = [this] { chooseFit(); };
    fitRow_ = new SettingsRow(fitOptions);
    page->addWidget(new SettingsGroup({new SettingsRow(full), fitRow_}));
    page->addStretch(1);
    // The subscription covers later changes to these parts of the state; the direct call fills the
    // page now.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::flags | StatePart::preferences, [this] { refresh(); });
        refresh();
    });
}

void AppearanceScreen::refresh() {
    AppState& state = AppScope::read(this);
    // The rows are made before the page can read the state; the first reading only places them.
    const bool animate = std::exchange(refreshed_, true);
    // Every row gets its new value, but only those that differ act: going from light to system
    // fades one mark out and one in.
    for (ThemeOption* option : std::as_const(options_))
        option->setSelected(option->choice() == state.themeChoice(), animate);
    fullscreen_->setValue(state.flags().fullscreenPhone());
    const StreamFit fit = state.preferences().preferences().fit;
    fitRow_->setValue(fit.label());
}

void AppearanceScreen::chooseFit() {
    // Taken as a pointer because the callback runs after this method has returned; the state must
    // outlive the picker.
    AppState* state = &AppScope::read(this);
    life_.start(pickStreamFit(this, state->preferences().preferences().fit), appearanceArea,
                [this, state](const std::optional<StreamFit>& chosen) {
                    // Nothing is saved when the picker was dismissed or the page is no longer
                    // shown.
                    if (!chosen || !stillShown()) return;
                    // Copied because the reference belongs to the callback, while the change may
                    // be applied later.
                    const StreamFit fit = *chosen;
                    PreferencesArea::PreferencesChange change = [fit](Preferences& p) { p.fit = fit; };
                    // The row's text is not set here: it follows from refresh() once the
                    // preferences change.
                    startSave(save_, this, [state, change]() mutable { return state->preferences().updatePreferences(change); });
                });
}
