#include "widgets/modal_close_button.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/modal_route.h"

ModalCloseButton::ModalCloseButton(const QString& semanticLabel, Action onPressed, QWidget* parent)
    : AppIconButton(AppIcons::close, {}, semanticLabel, box, 14, box / 2, parent) {
    setBackground(&AppColors::surface1);
    setBorderColor(ColorRef(&AppColors::divider));
    setIconColor(&AppColors::textSecondary);
    if (!onPressed) {
        onPressed = [this] {
            if (ModalRoute* route = ModalRoute::of(this)) route->close();
        };
    }
    setTapAction(std::move(onPressed));
}
