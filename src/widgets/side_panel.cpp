#include "widgets/side_panel.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/panel_ground.h"
#include "theme/shadows.h"
#include "widgets/halo.h"
#include "widgets/app_shortcuts.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The panel's surface: its colour, a border on the edge facing the window, the card shadow.
class PanelSurface final : public QWidget {
public:
    PanelSurface(bool left, QWidget* child, const style::SidePanel& st, QWidget* parent)
        : QWidget(parent), st_(st), left_(left) {
        auto* layout = new QVBoxLayout(this);
        const int border = st.borderWidth;
        layout->setContentsMargins(left ? 0 : border, 0, left ? border : 0, 0);
        layout->addWidget(child);
    }
    void setFull(bool full) { full_ = full; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show && !shadow_ && parentWidget()) {
            shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::card()),
                               [this](QPainter& painter, const QRectF& target) {
                                   if (!full_) Shadows::paint(painter, Shadows::card(), target, 0);
                               });
            shadow_->setWanted(true);
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), st_.surface.resolve());
        const int border = st_.borderWidth;
        painter.fillRect(left_ ? QRect(width() - border, 0, border, height()) : QRect(0, 0, border, height()),
                         st_.border.resolve());
    }

private:
    const style::SidePanel& st_;
    bool left_;
    bool full_ = false;
    QPointer<Halo> shadow_;
};

class SidePanelScope final : public SingleChildFrame {
public:
    using SingleChildFrame::SingleChildFrame;
};

}  // namespace

QRectF SidePanelOptions::rectIn(const QSizeF& window) const {
    if (fillsWindow(window.width())) return {QPointF(0, 0), window};
    return {left ? inset : window.width() - width, 0, width, window.height()};
}

bool SidePanel::of(const QWidget* context) { return SidePanelPages::of(context) != nullptr; }

void SidePanel::close(const QWidget* context) {
    if (SidePanelPages* pages = SidePanelPages::of(context)) {
        pages->close();
        return;
    }
    if (ModalRoute* top = ModalRoute::topOf(context)) top->close();
    else if (Navigator* root = Navigator::rootOf(context)) root->pop();   // never its first page
}

std::function<void()> SidePanel::back(QWidget* page) {
    return [shown = QPointer<QWidget>(page)] {
        if (!shown) return;
        if (Navigator* navigator = Navigator::of(shown); navigator && navigator->canPop()) navigator->maybePop();
        else close(shown);
    };
}

Navigator* SidePanel::underneath(const QWidget* context) {
    SidePanelPages* pages = SidePanelPages::of(context);
    if (!pages) return nullptr;
    if (auto* route = qobject_cast<SidePanelRoute*>(ModalRoute::of(pages)); route && route->pages() == pages)
        return route->opener() ? Navigator::of(route->opener()) : nullptr;
    return Navigator::of(pages->parentWidget());
}

SidePanelPages::SidePanelPages(const Builder& builder, std::function<void()> onClose, bool escapeCloses, QWidget* parent,
                               const style::SidePanel& st)
    : QWidget(parent), navigator_(new Navigator), onClose_(std::move(onClose)), escapeCloses_(escapeCloses) {
    auto* ground = new PanelGround(st.surface.resolve(), navigator_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ground);
    if (builder) push(builder(navigator_));
    if (!escapeCloses_) return;
    // Escape reaches the panel through the key layer, after the focused widget has had its
    // say: a field being edited keeps its Escape. The layer may hold a taker it has found while
    // the panel goes, so each call checks the panel is still there.
    const QPointer<SidePanelPages> panel(this);
    AppShortcuts::addKeyTaker(
        this,
        [panel](const QWidget* receiver, const QKeyEvent* key) {
            return panel && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && receiver &&
                   panel->isVisible() && receiver->window() == panel->window() &&
                   ModalRoute::topOf(panel) == ModalRoute::of(panel);
        },
        [panel](const QKeyEvent* key) {
            if (panel && !key->isAutoRepeat()) panel->close();
        });
}

SidePanelPages::~SidePanelPages() { AppShortcuts::removeKeyHolder(this); }

void SidePanelPages::push(QWidget* page) {
    if (page) navigator_->push(page);
}

// The first page stays in place while the panel goes.
void SidePanelPages::pop() {
    if (!navigator_->pop()) QTimer::singleShot(0, this, [this] { close(); });
}

int SidePanelPages::depth() const { return navigator_->depth(); }

QWidget* SidePanelPages::top() const { return navigator_->top(); }

void SidePanelPages::close() {
    if (onClose_) onClose_();
}

SidePanelRoute::SidePanelRoute(const SidePanelPages::Builder& builder, const QString& label, const SidePanelOptions& options,
                               const style::SidePanel& st)
    : ModalRoute(duration, Curves::easeOutCubic()), st_(st), options_(options) {
    setBarrier([this] { return AppColors::withAlpha(AppColors::scrim(), st_.barrierAlpha); });
    setBarrierLabel(label);
    setDismissible(false);
    pages_ = new SidePanelPages(builder, [this] { close(); }, false, nullptr, st);
    panel_ = new PanelSurface(options.left, pages_, st, this);
}

void SidePanelRoute::placeContent() {
    static_cast<PanelSurface*>(panel_)->setFull(options_.fillsWindow(width()));
    panel_->setGeometry(options_.rectIn(size()).toRect());
}

void SidePanelRoute::paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) {
    const qreal slide = (options_.left ? -st_.leftSlide : st_.rightSlide) * width() * (1 - shown);
    painter.setOpacity(shown);
    painter.drawPixmap(card->geometry().topLeft() + QPointF(slide, 0), snapshot);
}

// The area beside the panel closes it on the press itself, whatever the barrier does.
void SidePanelRoute::pressedOutside(const QPoint&) { close(); }

void SidePanelRoute::escapePressed() { close(); }

QCoro::Task<> showSidePanel(QWidget* context, const SidePanelPages::Builder& builder, const QString& label,
                            const SidePanelOptions& options) {
    auto* route = new SidePanelRoute(builder, label, options);
    route->setOpener(context);
    co_await ModalRoute::open(context, route);
}
