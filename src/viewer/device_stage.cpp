#include "viewer/device_stage.h"

#include "models/rozor_odive.h"
#include "theme/app_icons.h"
#include "widgets/toast.h"

DeviceStage::DeviceStage(const QString& phoneId, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Phone"), QStringLiteral("The phone ") + phoneId + QStringLiteral(" opens here."),
                      parent),
      phoneId_(phoneId) {}

DeviceStageScope::DeviceStageScope(OpenPhone openPhone, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), openPhone_(std::move(openPhone)) {}

bool holdForSetup(QWidget* context, const RozorOdive* phone) {
    if (!phone || phone->status != DeviceStatus::provisioning) return false;
    ToastOptions options;
    options.icon = &AppIcons::clock;
    Toast::show(context, QString::fromUtf8(stillSettingUpMessage), options);
    return true;
}
