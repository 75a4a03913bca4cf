#include "widgets/search_box.h"

#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_theme.h"
#include "widgets/field_decoration.h"
#include "widgets/global_shortcuts.h"
#include "widgets/press_scale.h"
#include "widgets/shared_text.h"
#include "widgets/shortcut_bus.h"
#include "widgets/text_field_editor.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int searchHintTextWidth = 120;   // what a box of no given width asks for its text

}  // namespace

SearchBox::SearchBox(SharedText* controller, const QString& hint, const style::SearchBox& st, QWidget* parent)
    : QWidget(parent), st_(st), controller_(controller ? controller : new SharedText(this)),
      icon_(new AppIcon(AppIcons::search, st.icon, st.iconColor, this)), hint_(hint) {
    icon_->setStrokeWidth(st.iconStroke);

    TextFieldEditor::Callbacks callbacks;
    callbacks.edited = [this] {
        const QString text = editor()->text();
        auto report = life_.guard([this, text] { edited(text); });
        if (controller_) controller_->setText(text);   // its listeners may rebuild or remove us
        report();
    };
    callbacks.changed = [] {};
    callbacks.submitted = [] {};
    editor_ = TextFieldEditor::create(1, std::nullopt, hint, std::move(callbacks), this, st.editor);
    editor()->setAccessibleName(hint);
    editor()->setText(controller_->text());
    connect(controller_, &SharedText::textChanged, this, &SearchBox::follow);

    // Made after the text, so Tab reaches it after the text.
    clear_ = new PressScale(st.clearPressFactor, this, *st.press);
    auto* cross = new AppIcon(AppIcons::close, st.clear, st.iconColor);
    clear_->setContent(cross);
    clear_->setSemanticLabel(QStringLiteral("Clear search"));
    clear_->setHoverFill(true);
    clear_->setFocusRadius(st.clearFocusRadius);
    if (st.clearMinimumSize > 0) clear_->setMinimumTapSize(st.clearMinimumSize);
    clear_->setTapAction([this] { clearPressed(); });
    clear_->hide();

    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
}

// The editor belongs to us as a child; the editor object only has to let go of it first. A text
// set while the children go (a focus change's listener) must not reach the editor once it is
// gone.
SearchBox::~SearchBox() {
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    if (takesFindKey_) ShortcutBus::instance().withdraw(this);
}

SharedText* SearchBox::controller() const { return controller_; }

void SearchBox::takeFindKey() {
    takesFindKey_ = true;
    publishFindKey(isVisible());
}

void SearchBox::focusToFind() {
    editor()->setFocus(Qt::ShortcutFocusReason);
    editor()->selectAll();
}

// Published afresh each time the box shows: the later publisher of a key is the one it reaches.
void SearchBox::publishFindKey(bool shown) {
    if (!takesFindKey_) return;
    if (!shown) return ShortcutBus::instance().withdraw(this);
    ShortcutBus::instance().publish(this, {{GlobalShortcuts::control(Qt::Key_F), life_.guard([this] { focusToFind(); })}});
}

QLineEdit* SearchBox::editor() const { return static_cast<QLineEdit*>(editor_->widget()); }

void SearchBox::follow(const QString& text) {
    // Set from outside (an emptied search, the other field of a shared text): shown as it is,
    // not an edit, so no change action runs twice.
    if (editor()->text() != text) editor_->setText(text);
    controllerChanged(text);
}

void SearchBox::setClearShown(bool shown) {
    if (shown == clearShown_) return;
    clearShown_ = shown;
    // The focus stays in the box when the button it sat on goes away.
    const bool refocus = !shown && clear_->hasFocus();
    clear_->setVisible(shown);
    place();
    if (refocus) editor()->setFocus(Qt::OtherFocusReason);
}

void SearchBox::restyle() {
    const AppTextStyle text =
        (st_.bodyText ? AppText::bodySm() : AppText::label()).withSize(st_.textSize).withColor(st_.editor.text);
    QLineEdit* line = editor();
    line->setFont(text.font());
    QPalette palette = line->palette();
    const QColor ink = st_.editor.text.resolve();
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, st_.editor.selection.resolve());
    palette.setColor(QPalette::HighlightedText, ink);
    line->setPalette(palette);
    // The box keeps its height at any text scale: the insets are worked out for the size drawn,
    // and never leave less room than one line of the font needs.
    QMarginsF padding = fieldPadding(text.withSize(text.pixelSize()), st_.height);
    const qreal most = std::max<qreal>(0, std::floor((st_.height - text.metrics().height()) / 2));
    padding.setTop(std::min(padding.top(), most));
    padding.setBottom(std::min(padding.bottom(), most));
    fieldDecoration(hint_, text.withColor(st_.editor.hint), padding).apply(line);
}

void SearchBox::place() {
    const int h = height();
    const int iconSide = int(std::ceil(st_.icon));
    icon_->setGeometry(st_.paddingLeft, (h - iconSide) / 2, iconSide, iconSide);
    int right = width() - st_.paddingRight;
    if (clearShown_) {
        const QSize size = clear_->sizeHint();
        right -= size.width();
        clear_->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
        right -= st_.clearGap;
    }
    const int left = st_.paddingLeft + iconSide + st_.iconGap;
    editor()->setGeometry(left, 0, std::max(0, right - left), h);
}

QSize SearchBox::sizeHint() const {
    const int clear = std::max(int(std::ceil(st_.clear)), int(std::ceil(st_.clearMinimumSize)));
    const int width = st_.paddingLeft + int(std::ceil(st_.icon)) + st_.iconGap + searchHintTextWidth + st_.clearGap + clear +
                      st_.paddingRight;
    return {width, int(std::ceil(st_.height))};
}

QSize SearchBox::minimumSizeHint() const { return {int(std::ceil(st_.height)) * 2, int(std::ceil(st_.height))}; }

bool SearchBox::event(QEvent* event) {
    if (event->type() == AppTheme::rebuildEvent()) {
        restyle();
        place();
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) publishFindKey(event->type() == QEvent::Show);
    return QWidget::event(event);
}

void SearchBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    painter.setBrush(st_.fill.resolve());
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
}

void SearchBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The padding and the magnifier belong to the field too.
void SearchBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        editor()->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
