#include "widgets/page_opening.h"

#include "widgets/navigator.h"

#include <QWidget>

namespace {

QCoro::Task<QVariant> nothing() { co_return QVariant(); }

QCoro::Task<QVariant> open(Navigator* navigator, QWidget* screen, Navigator::Transition transition) {
    if (!navigator) {
        delete screen;
        return nothing();
    }
    return awaitPage(navigator->push(screen, transition));
}

}  // namespace

QCoro::Task<QVariant> pushScreen(QWidget* context, QWidget* screen) {
    return open(Navigator::of(context), screen, Navigator::Transition::none);
}

QCoro::Task<QVariant> pushImmersive(QWidget* context, QWidget* screen) {
    return open(Navigator::rootOf(context), screen, Navigator::Transition::immersive);
}
