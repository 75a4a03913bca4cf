/*
 * Builds the heading and the scrolling column of account pages, and can hold work back until a
 * window has handled a repaint. The heading is built in the constructor with a back chip, then
 * settled again on first show, once the page's place in the window can be asked for. A keyed slot
 * holds the heading, and the key follows whether there is a back chip.
 */
#include "account/account_page.h"

#include "shell/settings_host.h"
#include "state/app_scope.h"
#include "theme/content_column.h"
#include "widgets/bare_layout.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

AccountPageHeader::AccountPageHeader(const QString& title, bool backUnlessEmbedded, QWidget* parent)
    : QWidget(parent), title_(title), backUnlessEmbedded_(backUnlessEmbedded), slot_(new KeyedSlot) {
    bareColumn(this)->addWidget(slot_);
    rebuild();
    AppScope::onFirstShow(this, [this] {
        // When `backUnlessEmbedded_` is false the host is not asked and the chip stays; when it is
        // true and the page is embedded, `back_` turns false and the slot's key becomes
        // "embedded".
        back_ = !(backUnlessEmbedded_ && SettingsHost::embedded(this));
        rebuild();
    });
}

void AccountPageHeader::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    // The constructor's rebuild() has already set `header_`; the copy in `subtitle_` lets a later
    // rebuild carry the text over.
    header_->setSubtitle(subtitle);
}

BackChip* AccountPageHeader::backChip() const { return header_ ? header_->backChip() : nullptr; }

void AccountPageHeader::rebuild() {
    // Embedded in the settings dialog the page has no back chip of its own.
    header_ = slot_->place(back_ ? QStringLiteral("back") : QStringLiteral("embedded"), [this] {
        std::function<void()> onBack;
        if (back_) {
            onBack = life_.guard([this] {
                if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) navigator->maybePop();
            });
        }
        return new ScreenHeader({.title = title_, .subtitle = subtitle_, .onBack = std::move(onBack), .trailing = nullptr,
                                 .titleStyle = std::nullopt});
    });
}

AccountPageColumn::AccountPageColumn(QWidget* page) : QWidget(page) {
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(margins);
    column_->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(maxWidth, body, this));
}

namespace {

// Watches the top-level window for its next repaint, then hands the work to the event loop.
class WindowFrameWatch final : public QObject {
public:
    WindowFrameWatch(QWidget* view, std::function<void()> fn) : QObject(view), view_(view), fn_(std::move(fn)) {
        window_ = view->window();
        window_->installEventFilter(this);
        // Asks for a repaint, so that an idle visible window also gets an UpdateRequest.
        window_->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::UpdateRequest) {
            // Unhooked first: `fn_` is moved out below, so a second UpdateRequest must not get
            // here.
            window_->removeEventFilter(this);
            // The repaint is still under way: the work runs once it has ended.
            QTimer::singleShot(0, view_, std::move(fn_));
            deleteLater();
        }
        // The event is only watched; returning true would swallow the window's repaint.
        return false;
    }

private:
    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    std::function<void()> fn_;
};

}  // namespace

void afterWindowFrame(QWidget* view, std::function<void()> fn) {
    if (!view || !fn) return;
    // The watch is a child of `view` and is deleted with it, so it needs no other owner.
    new WindowFrameWatch(view, std::move(fn));
}
