/*
 * Computes the stream sizes on offer for one fixed screen shape and sends a chosen one to the
 * stream settings area, turning an API error into a toast.
 */
#include "phones/stream_sizes.h"

#include "api/api_exception.h"
#include "state/app_state.h"
#include "state/stream_settings_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QPointer>

#include <cmath>

namespace {

constexpr int quickShortSides[] = {240, 480, 720, 1080};

}  // namespace

double hostAspect() { return 20.0 / 9.0; }

StreamSize streamSizeFor(int shortSide, double aspect) {
    // Counting in pixel pairs keeps the long side even: 240 at 20:9 gives a half of 266.67,
    // rounded to 267 pairs, so 534.
    const double half = shortSide * aspect / 2;
    // std::round takes halves away from zero.
    const int pairs = int(std::round(half));
    return {QString::number(shortSide) + u'p', shortSide, 2 * pairs};
}

QList<StreamSize> quickStreamSizes() {
    QList<StreamSize> sizes;
    for (const int side : quickShortSides) sizes.append(streamSizeFor(side, hostAspect()));
    return sizes;
}

QCoro::Task<> setDeviceResolution(QWidget* context, AppState& state, QString deviceId, StreamSize size) {
    const QPointer<QWidget> view(context);
    try {
        co_await state.streamSettings().updateDeviceStream(deviceId, std::nullopt, size.width, size.height);
    } catch (const ApiException& error) {
        // The widget can be gone or hidden after the wait; the error then ends here without a
        // toast.
        if (!view || !view->isVisible()) co_return;
        ToastOptions options;
        options.icon = &AppIcons::exclaim;
        options.accent = ColorRef(&AppColors::warning);
        Toast::show(view, error.isForbidden() ? QStringLiteral("This phone's owner sets what it streams at")
                                                : QStringLiteral("Couldn't save: ") + error.message(),
                    options);
    }
}
