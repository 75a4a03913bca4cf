#pragma once

#include "state/device_list_view.h"
#include "theme/single_child_frame.h"

#include <QPointer>

#include <optional>

class AppShell;
class FocusHandle;
class SharedText;

// The phone search of the shell: one text shared by the sidebar's and the pane's fields, and
// the focus of the pane's field.
class DeviceSearchScope : public SingleChildFrame {
    Q_OBJECT
public:
    DeviceSearchScope(SharedText* search, FocusHandle* focus, QWidget* child, QWidget* parent = nullptr);
    SharedText* search() const { return search_; }
    FocusHandle* focus() const { return focus_; }
    static DeviceSearchScope* maybeOf(const QWidget* context) { return nearestAncestor<DeviceSearchScope>(context); }

private:
    QPointer<SharedText> search_;
    QPointer<FocusHandle> focus_;
};

// The group whose phones the Devices section shows, read from the shell that places the scope;
// dependants hear of every change through the shell's openGroupChanged.
class DeviceGroupScope : public SingleChildFrame {
    Q_OBJECT
public:
    DeviceGroupScope(AppShell* shell, QWidget* child, QWidget* parent = nullptr);
    AppShell* notifier() const { return shell_; }
    // The shell carrying the open group, or null outside one.
    static AppShell* maybeOf(const QWidget* context);

private:
    QPointer<AppShell> shell_;
};

// The phones pane's list view (query, filters, sort, group), placed around the whole shell;
// dependants hear of changes through the shell's listViewChanged.
class DeviceListScope : public SingleChildFrame {
    Q_OBJECT
public:
    DeviceListScope(AppShell* shell, QWidget* child, QWidget* parent = nullptr);
    AppShell* notifier() const { return shell_; }
    static AppShell* maybeOf(const QWidget* context);

private:
    QPointer<AppShell> shell_;
};
