#pragma once

#include "phone_actions_fixture.h"

#include "phones/device_proxy_screen.h"
#include "phones/proxies_screen.h"
#include "phones/proxy_import_screen.h"
#include "phones/proxy_parts.h"
#include "phones/saved_proxy_editor_screen.h"
#include "state/proxies_area.h"
#include "support/accessible.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace test {

// The signed-in shell with the proxy pages opened over its pane, found and driven the way a
// user reaches them: by the names a screen reader gives their controls.
class ProxyScreensTest : public PhoneActionsTest {
protected:
    void TearDown() override {
        closeModals();
        PhoneActionsTest::TearDown();
    }

    // Opens `page` over the pane and waits until it is shown.
    template <typename T>
    T* openPage(T* page) {
        QPointer<T> opened(page);
        detach(pushScreen(pane(), page), "test");
        EXPECT_TRUE(waitUntil([&] { return opened && opened->isVisible(); }));
        drainEvents();
        return opened;
    }
    DeviceProxyScreen* openPhone(const QString& id, std::optional<RememberedProxy> restore = std::nullopt) {
        DeviceProxyScreen* page = openPage(new DeviceProxyScreen(id, std::move(restore)));
        EXPECT_TRUE(waitUntil([&] { return page && !page->loading(); }));
        // The saved proxies are read beside the phone's proxy.
        EXPECT_TRUE(waitUntil([&] { return !state.proxies().savedProxiesLoading(); }));
        drainEvents();
        return page;
    }

    // The form field of that label on the page on top.
    AppTextField* field(const QString& label) const {
        for (AppTextField* found : window->findChildren<AppTextField*>())
            if (found->isVisible() && found->editor()->accessibleName() == label) return found;
        ADD_FAILURE() << "no field " << label.toStdString();
        return nullptr;
    }
    QString textOf(const QString& label) const { return field(label) ? field(label)->text() : QString(); }
    // The message under the field, or "" when none shows.
    QString errorOf(const QString& label) const {
        AppTextField* found = field(label);
        return found && found->errorLine()->isVisible() ? found->errorLine()->message() : QString();
    }
    // Types into the field as a user does, after clearing it.
    void type(const QString& label, const QString& text) {
        AppTextField* found = field(label);
        ASSERT_TRUE(found);
        QWidget* editor = found->editor();
        editor->setFocus(Qt::MouseFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->selectAll();
            if (!line->text().isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
        }
        QTest::keyClicks(editor, text);
        drainEvents();
    }
    void enter(const QString& label) {
        ASSERT_TRUE(field(label));
        QTest::keyClick(field(label)->editor(), Qt::Key_Return);
        drainEvents();
    }
    void press(const QString& name) {
        QWidget* found = named(name);
        ASSERT_TRUE(found) << name.toStdString();
        click(found);
    }
    // Taps the visible settings row of that label.
    void tapRow(const QString& label) {
        for (SettingsRow* row : window->findChildren<SettingsRow*>()) {
            if (!row->isVisible()) continue;
            const auto texts = row->findChildren<StyledText*>();
            if (!texts.isEmpty() && texts.first()->text() == label) return click(row->press() ? static_cast<QWidget*>(row->press()) : row);
        }
        FAIL() << "no row " << label.toStdString();
    }
    // Whether a shown text reads `text`.
    bool showsText(const QString& text) const {
        for (StyledText* line : window->findChildren<StyledText*>())
            if (line->isVisible() && line->text() == text) return true;
        return false;
    }
    static QString toastText() {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    AppSwitch* switchNamed(const QString& label) const {
        for (AppSwitch* found : window->findChildren<AppSwitch*>())
            if (found->isVisible() && found->semanticLabel() == label) return found;
        return nullptr;
    }
    QList<QJsonObject> bodies(const QString& method, const QString& path) {
        QList<QJsonObject> found;
        for (const QJsonObject& request : standin().sent(method, path)) found << request["body"].toObject();
        return found;
    }
    static QString phonePath(const QString& id) { return QStringLiteral("/v1/devices/") + id + QStringLiteral("/proxy"); }
    // The query of the last request with that method and path.
    QString lastQuery(const QString& method, const QString& path) {
        return standin().lastSent(method, path)["query"].toString();

    }
};

// The same signed in to the account that keeps saved proxies ("proxies@orvane.example"): Team
// gate used by its three phones (Shop front, Ads runner online; Night shift offline), US
// residential that came with its plan, and an unnamed spare that nothing uses.
class SavedProxiesTest : public ProxyScreensTest {
protected:
    static inline const QString team = QStringLiteral("px-team");
    static inline const QString bought = QStringLiteral("px-bought");
    static inline const QString spare = QStringLiteral("px-spare");

    void SetUp() override {
        PhonesTest::SetUp();
        beforeSignIn();
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("proxies@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull("ph-5001"); }));
        // The session's own read of the saved proxies has ended, one way or the other.
        ASSERT_TRUE(waitUntil([&] {
            return !state.proxies().savedProxiesLoading() &&
                   (state.proxies().savedProxiesAvailable().has_value() || state.proxies().savedProxiesError());
        }));
        open();
    }
    virtual void beforeSignIn() {}

    // The shown rows of the page on top: title, second line and value, in order.
    QStringList rows() const {
        QStringList found;
        for (SettingsRow* row : window->findChildren<SettingsRow*>()) {
            if (!row->isVisible()) continue;
            QStringList texts;
            for (StyledText* text : row->findChildren<StyledText*>())
                if (text->isVisible()) texts << text->text();
            found << texts.join(QStringLiteral(" | "));
        }
        return found;
    }
    template <typename T>
    bool gone(const QPointer<T>& page) const {
        return !page || !Navigator::holds(page);
    }
};

}  // namespace test
