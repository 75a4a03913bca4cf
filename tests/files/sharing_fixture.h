#pragma once

#include "phones/phone_actions_fixture.h"

#include "files/share_devices_sheet.h"
#include "files/sharing_screen.h"
#include "state/sharing_area.h"
#include "widgets/app_chip.h"
#include "widgets/app_text_field.h"
#include "widgets/page_opening.h"
#include "widgets/styled_text.h"

#include "support/scoped_time_zone.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

namespace test {

// The signed-in shell of the demo account with the sharing page, its sheets and the stand-in's
// sharing behind them.
class SharingTest : public PhoneActionsTest {
protected:
    void TearDown() override {
        closeModals();
        PhoneActionsTest::TearDown();
    }

    // Pushes the phone's sharing page over the pane and waits for its list.
    SharingScreen* openPage(const QString& id) {
        detach(pushScreen(pane(), new SharingScreen(id)), QStringLiteral("test"));
        SharingScreen* page = nullptr;
        waitUntil([&] {
            page = shown<SharingScreen>();
            return page && !page->loading();
        });
        return page;
    }
    // A shown text: in the topmost sheet while one is open, else anywhere in the window.
    StyledText* text(const QString& shown) const {
        const QWidget* scope = top() ? static_cast<const QWidget*>(top()) : window.get();
        for (StyledText* label : scope->findChildren<StyledText*>())
            if (label->isVisible() && label->text() == shown) return label;
        return nullptr;
    }
    bool showsText(const QString& shown) const { return text(shown) != nullptr; }
    // Taps the control that holds the shown text (a row, a chip, a button).
    void tapText(const QString& shown) {
        QWidget* at = text(shown);
        while (at && !qobject_cast<PressScale*>(at)) at = at->parentWidget();
        if (!at) {
            const QWidget* scope = top() ? static_cast<const QWidget*>(top()) : window.get();
            for (PressScale* press : scope->findChildren<PressScale*>())
                if (press->isVisible() && press->faceText() == shown) at = press;
        }
        ASSERT_TRUE(at) << "nothing shows " << shown.toStdString();
        click(at);
    }
    // The open share sheet, once shown.
    ShareDevicesSheet* sheet() {
        ShareDevicesSheet* found = nullptr;
        waitUntil([&] { return (found = shown<ShareDevicesSheet>()) != nullptr; });
        return found;
    }
    void type(AppTextField* field, const QString& value) {
        auto* editor = qobject_cast<QLineEdit*>(field->editor());
        ASSERT_TRUE(editor);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, value);
        drainEvents();
    }
    // The share requests that reached the stand-in for one phone.
    QList<QJsonObject> shareRequests(const QString& id) { return standin().sent(QStringLiteral("POST"), "/v1/devices/" + id + "/shares"); }

};

}  // namespace test
