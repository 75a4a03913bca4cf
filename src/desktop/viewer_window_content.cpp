/*
 * Keeps one page in a phone window and builds it anew when the state, the phone id or the error
 * changes. With a state and a non-empty id the page is the phone's viewer, wrapped in a navigator,
 * a window frame, a scope and a palette binding; otherwise it is a waiting page in the same kind
 * of frame. The functions that make the viewer's pages are held process-wide and read at the
 * moment a page is built, so setPages() has to run before the first window that should use them.
 */
#include "desktop/viewer_window_content.h"

#include "desktop/phone_window_scope.h"
#include "desktop/window_frame.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "theme/button_styles.h"
#include "theme/content_column.h"
#include "widgets/navigator.h"
#include "widgets/palette_binding.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Until setPages() is called each function in here is empty, so each use tests its function before
// calling it.
ViewerWindowContent::Pages& pages() {
    static ViewerWindowContent::Pages installed;
    return installed;
}

// The waiting page's ground is dark whatever the palette: its button keeps the dark palette's
// colours, or a light palette would put a pale slab (and a ring in the dark accent) on it.
const style::SecondaryButton& onGroundButton() {
    // Static because the button style below stores a pointer to it: the press style has to live as
    // long as the button style does.
    static const style::Press press = [] {
        const AppPalette& dark = AppPalette::darkPalette();
        style::Press value;
        value.hoverColor = dark.textPrimary;
        value.ringColor = dark.accent;
        return value;
    }();
    static const style::SecondaryButton button = [] {
        const AppPalette& dark = AppPalette::darkPalette();
        style::SecondaryButton value;
        value.press = &press;
        value.background = dark.surface3;
        value.rim = dark.border;
        value.rimEdge = dark.edgeLitStrong;
        value.content = dark.textPrimary;
        value.faceSheen = 0;   // a sheen runs the way the current palette says
        return value;
    }();
    return button;
}

}  // namespace

void ViewerWindowContent::setPages(Pages given) { pages() = std::move(given); }

// Ends by building a waiting page without an error, so a window has something to show before the
// first outside call of set().
ViewerWindowContent::ViewerWindowContent(std::function<void()> close, ExitHold& exitHold, QWidget* parent)
    : QWidget(parent), close_(std::move(close)), exitHold_(exitHold) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    set(nullptr, {}, std::nullopt);
}

void ViewerWindowContent::set(AppState* state, const QString& phoneId, const std::optional<QString>& error) {
    // The constructor's own call asks for a null state, an empty id and no error, which the fields
    // already hold; built_ being false is what lets it through.
    if (built_ && state_ == state && phoneId_ == phoneId && error_ == error) return;
    built_ = true;
    state_ = state;
    phoneId_ = phoneId;
    error_ = error;
    // The old page goes at once, before its successor exists, so two pages never stand in the
    // layout together. Code running inside a widget of the page must therefore not call set() and
    // then go on using that widget.
    delete page_.data();

    const ColorRef ground = QColor::fromRgba(ViewerWindowContent::ground);
    const ColorRef foreground = QColor::fromRgba(ViewerWindowContent::foreground);
    if (state && !phoneId.isEmpty()) {
        const RozorOdive* phone = state->phones().deviceOrNull(phoneId);
        // The id may name a phone the state does not list; the page made here is then named by the
        // id itself.
        QWidget* viewer = pages().phone ? pages().phone(phoneId, close_) : ViewerWaitingPage::bare(phone ? phone->name : phoneId);
        auto* navigator = new Navigator(viewer);
        auto* scope = new PhoneWindowScope(phoneId, close_, exitHold_, new WindowFrame(navigator, ground, foreground));
        auto* binding = new PaletteBinding(state, scope);
        new AppScope(*state, binding);
        // The outermost wrapper is what gets remembered, since it is the widget that goes into the
        // layout and the one deleted later.
        page_ = binding;
    } else {
        page_ = new WindowFrame(new Navigator(new ViewerWaitingPage(error, close_)), ground, foreground);
    }
    layout()->addWidget(page_);
}

// The hook gets the outermost widget of whatever page is up, a waiting page included, so it cannot
// assume that a phone is on it.
QCoro::Task<> ViewerWindowContent::beforeClosing() {
    if (page_ && pages().beforeClosing) co_await pages().beforeClosing(page_);
}

// The old id and error may stay behind: with built_ false the next set() does not compare them.
void ViewerWindowContent::clear() {
    delete page_.data();
    state_ = nullptr;
    built_ = false;
}

ViewerWaitingPage::ViewerWaitingPage(const std::optional<QString>& error, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Without an error there is nothing to read or press: the loader alone is centred, or the
    // layout stays empty and only the painted ground shows.
    if (!error) {
        layout->setContentsMargins(0, 0, 0, 0);
        if (pages().waiting) {
            QWidget* loader = pages().waiting();
            loader->setFixedSize(loadingBox);
            layout->addWidget(loader, 0, Qt::AlignCenter);
        }
        return;
    }
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    auto* message = new QWidget;
    auto* column = new QVBoxLayout(message);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* text = new StyledText(*error, [] { return OnDeviceText::onDevice(AppText::body()); }, true);
    text->setAlignment(Qt::AlignHCenter);
    text->setAccessibleName(*error);
    column->addWidget(text);
    column->addSpacing(gap);
    // The button owns its copy of the callback, so it does not depend on the constructor's
    // argument; an empty callback makes the press do nothing.
    auto* button = new SecondaryButton(QStringLiteral("Close this window"), [close = std::move(close)] {
        if (close) close();
    }, nullptr, onGroundButton());
    button->setButtonHeight(buttonHeight);
    button->setRadius(buttonRadius);
    column->addWidget(button);
    // Equal stretches above and below keep the message in the middle of the height.
    layout->addStretch();
    layout->addWidget(new ContentColumn(columnWidth, message));
    layout->addStretch();
}

QWidget* ViewerWaitingPage::bare(const QString& name) {
    auto* page = new ViewerWaitingPage(std::nullopt, {});
    page->setAccessibleName(name);
    return page;
}

void ViewerWaitingPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(ViewerWindowContent::ground));
}
