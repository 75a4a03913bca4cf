#pragma once

#include "util/lifetime.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class OverlayLayer;
class QVariantAnimation;
class ScaleFadeEffect;
template <typename T>
class SharedCompletion;

// A page that answers back requests itself instead of being popped by them (a page the user
// must not leave by going back).
class BackHolder {
public:
    virtual ~BackHolder() = default;
    // True when the page took the request: it stays, or went where it chose.
    virtual bool holdBack() = 0;
};

// A stack of pages filling the widget, with an overlay layer above them. The page on top is
// shown, and the pages under it while it is not opaque. The root navigator is the window's
// outermost; panes nest navigators of their own.
class Navigator : public QWidget {
    Q_OBJECT
public:
    // immersive: grows from immersiveStartScale while fading in; fade: opacity alone, linear
    // (a page taking over the stack); paneFade: opacity alone, quicker (pages over a pane).
    enum class Transition { none, immersive, fade, paneFade };

    static constexpr std::chrono::milliseconds immersiveIn{400};
    static constexpr std::chrono::milliseconds immersiveOut{300};
    static constexpr qreal immersiveStartScale = 0.92;
    static constexpr std::chrono::milliseconds fadeDuration{300};
    static constexpr std::chrono::milliseconds paneFadeIn{200};
    static constexpr std::chrono::milliseconds paneFadeOut{120};

    explicit Navigator(QWidget* firstPage = nullptr, QWidget* parent = nullptr);
    ~Navigator() override;

    // Pushes `page` on top; the result completes with the value the page is popped with, or
    // an invalid value when it is removed otherwise (the navigator goes, the stack is replaced).
    QFuture<QVariant> push(QWidget* page, Transition transition = Transition::none, bool opaque = true);
    // Pops the top page with `result`; false when only the first page is left.
    bool pop(const QVariant& result = {});
    // Asks the top page first: it stays when it ignores the close event it is sent (a page
    // with unsaved work, say). False when nothing was popped.
    bool maybePop();
    // A back request: the top page answers it when it is a BackHolder that holds, else it is
    // popped. False when only the first page is left.
    bool popForBack();
    // Pops every page above the first.
    void popToFirst();
    bool canPop() const { return routes_.size() > 1; }
    // Removes every page and makes `page` the only one. With a transition the removed pages
    // stay in sight under it until it is in.
    void replaceAll(QWidget* page, Transition transition = Transition::none);
    // Puts `replacement` where `page` is in the stack; `page` leaves without a result. False
    // (and `replacement` untouched) when `page` is not one of ours.
    bool replace(QWidget* page, QWidget* replacement);

    int depth() const { return int(routes_.size()); }
    QWidget* top() const;
    QWidget* pageAt(int index) const;
    OverlayLayer* overlay() const { return overlay_; }

    // The navigator nearest to `context` (itself included), and the outermost one.
    static Navigator* of(const QWidget* context);
    // Whether `view` is still in place: on a page that no navigator has popped or removed, or
    // in a modal element that is not closing, all the way out. A page being popped (fading
    // out) is not, nor is anything on it.
    static bool holds(const QWidget* view);
    static Navigator* rootOf(const QWidget* context);

signals:
    // After a page went on top, was popped, or left the stack otherwise (deleted by someone
    // else). Replacing the whole stack tells none of them.
    void pushed(QWidget* page);
    void popped(QWidget* page);
    void removed(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Route;
    enum class Removal { popped, removed, silent };
    // `keepInSight`: the page stays shown under an entering page, which deletes it once in.
    void remove(Route& route, const QVariant& result, Removal removal, bool keepInSight = false);
    void releaseCovered();
    void restack();
    void animate(Route& route, bool in);

    std::vector<std::unique_ptr<Route>> routes_;
    QList<QPointer<QWidget>> leaving_;   // popped pages still fading out
    QList<QPointer<QWidget>> covered_;   // replaced pages under a page still coming in
    OverlayLayer* overlay_;
    bool replacing_ = false;   // a replaced stack tells no push
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Awaits a page's result.
QCoro::Task<QVariant> awaitPage(QFuture<QVariant> result);
