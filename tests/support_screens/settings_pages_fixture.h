#pragma once

#include "account/security_fixture.h"

#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "storage/local_store.h"
#include "widgets/modal_route.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

namespace test {

inline const QString preferencesPath = QStringLiteral("/v1/account/preferences");
inline const QString notificationSettingsPath = QStringLiteral("/v1/account/notification-settings");

// A settings page pushed on the window's page stack for a signed-in seed account.
class SettingsPageTest : public SecurityTest {
protected:
    template <typename Page>
    Page* open() {
        auto* page = new Page;
        navigator->push(new QWidget);
        navigator->push(page);
        drainEvents();
        return page;
    }
    // The settings row under `root` showing `text` (its label, status or value), or null.
    static SettingsRow* rowShowing(const QWidget* root, const QString& text) {
        if (!root) return nullptr;
        for (StyledText* shown : root->findChildren<StyledText*>())
            if (shown->text() == text && shown->isVisibleTo(root->window()))
                for (QWidget* up = shown; up; up = up->parentWidget())
                    if (auto* row = qobject_cast<SettingsRow*>(up)) return row;
        return nullptr;
    }
    static bool showsText(const QWidget* root, const QString& text) {
        if (!root) return false;
        for (StyledText* shown : root->findChildren<StyledText*>())
            if (shown->text() == text && shown->isVisibleTo(root->window())) return true;
        return false;
    }
    static QJsonObject bodyOf(const QJsonArray& requests, int index) {
        return requests.at(index).toObject().value("body").toObject();
    }
    // Waits for the stand-in to have answered `count` requests of the route.
    static bool answered(const QString& method, const QString& path, int count) {
        return waitUntil([&] { return requestsOf(method, path).size() >= count; }, promptPatience);
    }
    // Waits until the top modal element has come in.
    bool modalSettled() {
        return waitUntil([&] {
            const ModalRoute* top = ModalRoute::topOf(navigator);
            return top && !top->isTransitioning();
        }, promptPatience);
    }
    static std::optional<QString> stored(const QString& key) { return run(LocalStore::read(key)); }
};

}  // namespace test
