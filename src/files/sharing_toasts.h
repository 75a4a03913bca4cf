#pragma once

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/toast.h"

// The toasts of answering shares and ownership offers.
namespace sharing_toasts {

// A phone that came to the account.
inline ToastOptions arrived(const IconSpec* icon = &AppIcons::people) {
    ToastOptions options;
    options.icon = icon;
    options.accent = ColorRef(&AppColors::online);
    return options;
}

inline ToastOptions people() {
    ToastOptions options;
    options.icon = &AppIcons::people;
    return options;
}

}  // namespace sharing_toasts
