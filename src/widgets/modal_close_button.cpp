/*
 * Settles the tap action at construction: the caller's own, or a default that closes the enclosing
 * route.
 */
#include "widgets/modal_close_button.h"

#include "theme/app_icons.h"
#include "widgets/modal_route.h"

ModalCloseButton::ModalCloseButton(const QString& semanticLabel, Action onPressed, QWidget* parent,
                                   const style::IconButton& st)
    : AppIconButton(AppIcons::close, {}, semanticLabel, {}, {}, {}, parent, st) {
    if (!onPressed) {
        onPressed = [this] {
            // Looked up at the tap, so the button may be placed in its route later; outside a
            // route nothing happens.
            if (ModalRoute* route = ModalRoute::of(this)) route->close();
        };
    }
    setTapAction(std::move(onPressed));
}
