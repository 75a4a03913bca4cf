#pragma once

#include "phones/device_detail_parts.h"
#include "phones/device_detail_screen.h"
#include "phones/grid_action.h"
#include "phones_fixture.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"
#include "widgets/toolbar_button.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>

namespace test {

// The signed-in shell with a phone's page pushed into its pane, and what the page shows.
class DetailTest : public PhonesTest {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        signIn();
        open();
    }

    DeviceDetailScreen* showPage(const QString& id) {
        page = new DeviceDetailScreen(id);
        shell->pane()->push(page);
        drainEvents();
        return page;
    }

    QWidget* inPage(const QString& name) const { return page ? findNamed(*page, name) : nullptr; }
    ToolbarButton* primary() const { return page->findChild<detail::DetailBar*>()->primaryButton(); }
    detail::PhonePanel* panel() const { return page->findChild<detail::PhonePanel*>(); }

    // The labels of the action grid's tiles, in order.
    QStringList tiles() const {
        QStringList labels;
        for (auto* tile : page->findChildren<GridAction*>())
            if (tile->isVisible()) labels << tile->label();
        return labels;
    }
    GridAction* tile(const QString& label) const {
        for (auto* tile : page->findChildren<GridAction*>())
            if (tile->isVisible() && tile->label() == label) return tile;
        return nullptr;
    }

    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }

    // The topmost sheet's confirmation content, once it is on screen.
    ConfirmationSheet* confirmation() const {
        for (auto* sheet : window->findChildren<ConfirmationSheet*>()) {
            const ModalRoute* route = ModalRoute::of(sheet);
            if (sheet->isVisible() && route && route->isTop() && !route->isClosing()) return sheet;
        }
        return nullptr;
    }
    void answer(bool confirm) {
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        click(confirm ? static_cast<QWidget*>(confirmation()->confirmButton()) : confirmation()->cancelLine());
    }

    // The rows of the sheet on top (the "More" sheet), by label, in order.
    QStringList sheetRows() const {
        QStringList labels;
        for (auto* row : window->findChildren<SettingsRow*>())
            if (row->isVisible() && ModalRoute::of(row) && !ModalRoute::of(row)->isClosing()) labels << rowLabel(row);
        return labels;
    }
    static QString rowLabel(const SettingsRow* row) {
        const auto texts = row->findChildren<StyledText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }
    SettingsRow* sheetRow(const QString& label) const {
        for (auto* row : window->findChildren<SettingsRow*>())
            if (row->isVisible() && ModalRoute::of(row) && !ModalRoute::of(row)->isClosing() && rowLabel(row) == label) return row;
        return nullptr;
    }
    void openMore() {
        click(page->findChild<detail::DetailBar*>()->moreButton());
        ASSERT_TRUE(waitUntil([&] { return !sheetRows().isEmpty(); }));
    }

    // Tabs through the window until `control` has the focus; false when it never gets it.
    bool tabTo(QWidget* control) {
        if (!control) return false;
        for (int i = 0; i < 60; ++i) {
            if (QApplication::focusWidget() == control) return true;
            key(Qt::Key_Tab);
        }
        return false;
    }

    // The stand-in's requests with that method and path so far.
    int requests(const QString& method, const QString& path) {
        return standin().sentCount(method, path);

    }

    static QJsonObject refusal(int status, const char* code, const char* message = "refused") {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }

    // Shares the seed's other account's phone with the demo account.
    void shareOthersPhone(QJsonObject fields = {}) {
        standin().control(QStringLiteral("share"), QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}});
        phoneState(QStringLiteral("ph-2001"), std::move(fields));
    }

    QPointer<DeviceDetailScreen> page;
};

}  // namespace test
