#pragma once

#include "phones_fixture.h"

#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"

#include <QJsonArray>
#include <QPointer>

namespace test {

// The signed-in shell over the demo account at the stand-in (ph-1001 "Work phone" online,
// ph-1002 "Shop" and ph-1003 "Gaming rig" offline), with the menus, sheets and toasts the phone
// actions open.
class PhoneActionsTest : public PhonesTest {
protected:
    static inline const QString work = QStringLiteral("ph-1001");     // online, own
    static inline const QString shop = QStringLiteral("ph-1002");     // offline, own
    static inline const QString gaming = QStringLiteral("ph-1003");   // offline, own
    static inline const QString team = QStringLiteral("ph-2001");     // another account's, once shared

    void SetUp() override {
        PhonesTest::SetUp();
        signIn();
        open();
    }

    ModalRoute* top() const { return ModalRoute::topOf(shell); }
    AppMenuRoute* menu() const { return qobject_cast<AppMenuRoute*>(top()); }
    // The rows of the open menu, headers included, in order.
    QStringList rowLabels() const {
        QStringList out;
        if (!menu()) return out;
        for (QWidget* widget : menu()->list()->findChildren<QWidget*>()) {
            if (auto* row = qobject_cast<AppMenuRow*>(widget)) out << row->entry().label;
            else if (!qobject_cast<PressScale*>(widget) && !widget->accessibleName().isEmpty()) out << widget->accessibleName();
        }
        return out;
    }
    QStringList quickLabels() const {
        QStringList out;
        if (menu())
            for (PressScale* button : menu()->list()->quickButtons()) out << button->semanticLabel();
        return out;
    }
    // Whether the open menu's row or quick button of that label can be chosen.
    bool enabled(const QString& label) const {
        if (!menu()) return false;
        for (PressScale* button : menu()->list()->quickButtons())
            if (button->semanticLabel() == label) return button->isEnabled();
        for (AppMenuRow* row : menu()->list()->findChildren<AppMenuRow*>())
            if (row->entry().label == label) return row->entry().enabled;
        ADD_FAILURE() << "no entry " << label.toStdString();
        return false;
    }
    // Chooses the entry or quick button of that label in the open menu.
    void choose(const QString& label) {
        ASSERT_TRUE(menu());
        for (PressScale* button : menu()->list()->quickButtons())
            if (button->semanticLabel() == label) return click(button);
        for (AppMenuRow* row : menu()->list()->findChildren<AppMenuRow*>())
            if (row->entry().label == label) return click(row);
        FAIL() << "no entry " << label.toStdString();
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    void closeModals() {
        while (ModalRoute* route = top()) {
            route->close();
            ASSERT_TRUE(waitUntil([&] { return top() != route; }));
        }
    }
    template <typename T>
    T* shown() const {
        for (T* found : window->findChildren<T*>())
            if (found->isVisible()) return found;
        return nullptr;
    }
    ConfirmationSheet* question() const { return shown<ConfirmationSheet>(); }
    // Answers the open question with its confirm button. A question answered before may still
    // be fading out: it is never taken for the next one.
    void confirm() {
        ConfirmationSheet* open = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            open = nullptr;
            for (ConfirmationSheet* found : window->findChildren<ConfirmationSheet*>())
                if (found->isVisible() && !answered_.contains(found)) open = found;
            return open != nullptr;
        }));
        answered_.append(open);
        click(open->confirmButton());
    }
    // The service requests with that method and path so far.
    int requestsTo(const QString& method, const QString& path) {
        return standin().sentCount(method, path);

    }
    static QJsonObject refusal(int status, const char* code, const char* message) {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }
    // Shares another account's phone with the demo account and reads the list again.
    void shareTeamPhone() {
        standin().control("share", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}});
        ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
        run(state.phones().refreshDevices());
        ASSERT_TRUE(state.phones().deviceOrNull("ph-2001"));
    }

private:
    QList<QPointer<ConfirmationSheet>> answered_;
};

}  // namespace test
