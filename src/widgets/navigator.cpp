#include "widgets/navigator.h"

#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "util/shared_completion.h"
#include "widgets/modal_route.h"
#include "widgets/overlay_layer.h"
#include "widgets/scale_fade_effect.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>

struct Navigator::Route {
    QPointer<QWidget> page;
    std::shared_ptr<SharedCompletion<QVariant>> result = std::make_shared<SharedCompletion<QVariant>>();
    Transition transition = Transition::none;
    bool opaque = true;
    bool entering = false;
};

Navigator::Navigator(QWidget* firstPage, QWidget* parent) : QWidget(parent), overlay_(new OverlayLayer(this)) {
    if (firstPage) push(firstPage);
}

Navigator::~Navigator() {
    // Waiters learn that their pages are gone; the pages themselves go with us.
    for (auto& route : routes_) {
        if (route->page) route->page->disconnect(this);
        route->result->complete(QVariant());
    }
    routes_.clear();
}

QFuture<QVariant> Navigator::push(QWidget* page, Transition transition, bool opaque) {
    auto route = std::make_unique<Route>();
    route->page = page;
    route->transition = transition;
    route->opaque = opaque;
    auto future = route->result->future();
    page->setParent(this);
    page->setGeometry(rect());
    // A page deleted by someone else leaves the stack without a result.
    connect(page, &QObject::destroyed, this, [this, raw = route.get()] {
        for (auto& r : routes_)
            if (r.get() == raw) return remove(*r, QVariant(), Removal::removed);
    });
    Route& added = *route;
    routes_.push_back(std::move(route));
    page->show();
    if (transition != Transition::none) animate(added, true);
    restack();
    if (!replacing_) emit pushed(page);
    return future;
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    remove(*routes_.back(), result, Removal::popped);
    return true;
}

bool Navigator::maybePop() {
    if (!canPop()) return false;
    QPointer<QWidget> page = top();
    if (page) {
        QCloseEvent asked;
        QCoreApplication::sendEvent(page, &asked);
        if (!asked.isAccepted()) return false;
    }
    // The page may have popped or removed itself while it was asked.
    if (!canPop() || top() != page) return false;
    return pop();
}

bool Navigator::popForBack() {
    if (!canPop()) return false;
    if (auto* holder = dynamic_cast<BackHolder*>(top()); holder && holder->holdBack()) return true;
    // The holder may have left by itself while it answered.
    return canPop() && pop();
}

void Navigator::popToFirst() {
    while (canPop()) pop();
}

void Navigator::replaceAll(QWidget* page, Transition transition) {
    const bool cover = transition != Transition::none && !ReducedMotion::enabled();
    while (!routes_.empty()) remove(*routes_.back(), QVariant(), Removal::silent, cover);
    replacing_ = true;
    push(page, transition);
    replacing_ = false;
}

bool Navigator::replace(QWidget* page, QWidget* replacement) {
    const auto at = std::find_if(routes_.begin(), routes_.end(), [&](const auto& r) { return r->page == page; });
    if (!page || at == routes_.end()) return false;
    const auto index = at - routes_.begin();
    push(replacement);
    // The new route goes just above the old one, which then leaves.
    std::unique_ptr<Route> added = std::move(routes_.back());
    routes_.pop_back();
    routes_.insert(routes_.begin() + index + 1, std::move(added));
    remove(*routes_[size_t(index)], QVariant(), Removal::removed);
    return true;
}

QWidget* Navigator::top() const { return routes_.empty() ? nullptr : routes_.back()->page.data(); }

QWidget* Navigator::pageAt(int index) const {
    return index >= 0 && index < depth() ? routes_[size_t(index)]->page.data() : nullptr;
}

Navigator* Navigator::of(const QWidget* context) {
    for (auto* w = context; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<const Navigator*>(w)) return const_cast<Navigator*>(navigator);
    return nullptr;
}

bool Navigator::holds(const QWidget* view) {
    if (!view) return false;
    const QWidget* inner = view;
    for (const QWidget* w = view->parentWidget(); w; inner = w, w = w->parentWidget()) {
        if (const auto* route = qobject_cast<const ModalRoute*>(w); route && route->isClosing()) return false;
        const auto* navigator = qobject_cast<const Navigator*>(w);
        if (!navigator || inner == navigator->overlay_) continue;
        bool onStack = false;
        for (const auto& route : navigator->routes_) onStack = onStack || route->page == inner;
        if (!onStack) return false;
    }
    return true;
}

Navigator* Navigator::rootOf(const QWidget* context) {
    Navigator* root = nullptr;
    for (auto* w = of(context); w; w = of(w->parentWidget())) root = w;
    return root;
}

// Only the pages and the overlay fill the navigator: other children (a raised page's halo,
// say) keep their own geometry.
void Navigator::resizeEvent(QResizeEvent*) {
    for (auto& route : routes_)
        if (route->page) route->page->setGeometry(rect());
    for (const QPointer<QWidget>& page : std::as_const(leaving_))
        if (page) page->setGeometry(rect());
    for (const QPointer<QWidget>& page : std::as_const(covered_))
        if (page) page->setGeometry(rect());
    overlay_->setGeometry(rect());
}

void Navigator::remove(Route& route, const QVariant& result, Removal removal, bool keepInSight) {
    auto it = std::find_if(routes_.begin(), routes_.end(), [&](const auto& r) { return r.get() == &route; });
    if (it == routes_.end()) return;
    std::unique_ptr<Route> taken = std::move(*it);
    routes_.erase(it);
    taken->result->complete(result);
    // The covered pages wait for an entering page's fade-in, which a page leaving before it
    // ends never finishes; one leaving in sight hands them on to the page replacing it.
    if (taken->entering && !keepInSight &&
        std::none_of(routes_.begin(), routes_.end(), [](const auto& r) { return r->entering; }))
        releaseCovered();
    restack();
    QPointer<QWidget> page = taken->page;
    if (page) {
        page->disconnect(this);
        if (keepInSight && page->isVisible()) {
            covered_.removeAll(nullptr);
            covered_.append(page);
        } else if (taken->transition != Transition::none && !ReducedMotion::enabled() && page->isVisible()) {
            leaving_.removeAll(nullptr);
            leaving_.append(page);
            animate(*taken, false);   // deletes the page when it has faded out
        } else {
            page->hide();
            page->deleteLater();
        }
    }
    if (removal == Removal::popped) emit popped(page);
    if (removal == Removal::removed) emit removed(page);
}

void Navigator::releaseCovered() {
    for (const QPointer<QWidget>& covered : std::exchange(covered_, {})) {
        if (!covered) continue;
        covered->hide();
        covered->deleteLater();
    }
}

void Navigator::restack() {
    // Everything from the highest opaque page up is shown; a page still fading in lets the
    // one under it show through.
    size_t firstShown = 0;
    for (size_t i = routes_.size(); i-- > 0;) {
        if (routes_[i]->opaque && !routes_[i]->entering) {
            firstShown = i;
            break;
        }
    }
    for (size_t i = 0; i < routes_.size(); ++i) {
        if (QWidget* page = routes_[i]->page) {
            page->setVisible(i >= firstShown);
            page->raise();
        }
    }
    overlay_->raise();
}

void Navigator::animate(Route& route, bool in) {
    QWidget* page = route.page;
    if (!page || ReducedMotion::enabled()) return;
    auto* effect = new ScaleFadeEffect(page);
    page->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(page);
    const bool immersive = route.transition == Transition::immersive;
    const bool pane = route.transition == Transition::paneFade;
    const auto duration = immersive ? (in ? immersiveIn : immersiveOut)
                          : pane    ? (in ? paneFadeIn : paneFadeOut)
                                    : fadeDuration;
    animation->setDuration(int(duration.count()));
    if (immersive || pane) animation->setEasingCurve(Curves::easeOutCubic());
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    const qreal startScale = immersive ? immersiveStartScale : 1.0;
    const auto apply = [effect, startScale](const QVariant& value) {
        const qreal t = value.toReal();
        effect->setOpacity(t);
        effect->setScale(startScale + (1 - startScale) * t);
    };
    apply(animation->startValue());
    connect(animation, &QVariantAnimation::valueChanged, effect, apply);
    if (in) {
        route.entering = true;
        auto entered = life_.guard([this, page] {
            bool routed = false;
            for (auto& r : routes_) {
                if (r->page != page) continue;
                r->entering = false;
                routed = true;
            }
            // A page replaced while it came in is itself covered: the covered pages wait for
            // the page that replaced it.
            if (routed && std::none_of(routes_.begin(), routes_.end(), [](const auto& r) { return r->entering; }))
                releaseCovered();
            restack();
        });
        // Bound to the effect: a pop that starts the exit replaces it, and the exit keeps its own.
        connect(animation, &QVariantAnimation::finished, effect, [entered, page]() mutable {
            page->setGraphicsEffect(nullptr);
            entered();
        });
    } else {
        page->raise();
        overlay_->raise();
        connect(animation, &QVariantAnimation::finished, page, &QObject::deleteLater);
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<QVariant> awaitPage(QFuture<QVariant> result) { co_return co_await result; }
