#include "shell/device_scopes.h"

#include "shell/app_shell.h"
#include "widgets/focus_handle.h"
#include "widgets/shared_text.h"

DeviceSearchScope::DeviceSearchScope(SharedText* search, FocusHandle* focus, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), search_(search), focus_(focus) {}

DeviceGroupScope::DeviceGroupScope(AppShell* shell, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), shell_(shell) {}

AppShell* DeviceGroupScope::maybeOf(const QWidget* context) {
    auto* scope = nearestAncestor<DeviceGroupScope>(context);
    return scope ? scope->notifier() : nullptr;
}

DeviceListScope::DeviceListScope(AppShell* shell, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), shell_(shell) {}

AppShell* DeviceListScope::maybeOf(const QWidget* context) {
    auto* scope = nearestAncestor<DeviceListScope>(context);
    return scope ? scope->notifier() : nullptr;
}
