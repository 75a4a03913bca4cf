#include "phones/proxy_announce.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/toast.h"

namespace {

ToastOptions proxyDoneLook() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::online);
    options.icon = &AppIcons::check;
    return options;
}

}  // namespace

QString proxySavedText(const ProxySaveResult& result) {
    if (result.applyError) return QStringLiteral("Saved, but the phone rejected it: ") + *result.applyError;
    if (result.applied == true) return QStringLiteral("Proxy in use");
    return QStringLiteral("Saved. It applies the next time this phone starts");
}

QString proxyOffText(const ProxySaveResult& result, const QString& verb) {
    if (!result.applied) return verb == QStringLiteral("Removed") ? QStringLiteral("Proxy removed") : QStringLiteral("Proxy off");
    if (*result.applied) return QStringLiteral("Direct connection");
    if (result.applyError) return verb + QStringLiteral(" here, but the phone is still routing through it. Restart it to stop.");
    return verb + QStringLiteral(". It applies the next time this phone starts");
}

void announceProxySaved(QWidget* context, const ProxySaveResult& result) {
    Toast::show(context, proxySavedText(result), result.applyError ? ToastOptions::warning() : proxyDoneLook());
}

void announceProxyOff(QWidget* context, const ProxySaveResult& result, const QString& verb) {
    const bool stillRouting = result.applied == false && result.applyError;
    Toast::show(context, proxyOffText(result, verb), stillRouting ? ToastOptions::warning() : proxyDoneLook());
}
