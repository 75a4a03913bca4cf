/*
 * Gives the billing tests a signed-in shell, a card provider they control and helpers that act on
 * sheets as a user would. A test calls enter() first, then opens a sheet; SetUp alone neither
 * signs in nor shows the window. The helpers look sheets up afresh on each call, because a sheet
 * disappears when it closes, and they wait for a condition and then drain events, so that the test
 * goes on with a settled window.
 */
#pragma once

#include "shell/shell_fixture.h"

#include "api/card_tokenizer.h"
#include "billing/add_card_sheet.h"
#include "billing/payment_card_face.h"
#include "billing/payment_card_row.h"
#include "billing/top_up_sheet.h"
#include "shell/shell_tab.h"
#include "signin/verify_email_banner.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/app_chip.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QJsonArray>
#include <QLineEdit>

namespace test {

// The signed-in shell of the demo account (a default Visa ending 4242, a Mastercard ending
// 4444 whose bank wants a confirmation, $5.00 on the wallet) with the stand-in's card
// provider, and the sheets of adding money and cards.
class BillingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Site::Overrides sites;
        sites.realtimeUrl = standin().realtimeUrl().toString();
        // The provider shares the server of the service and is told apart by the /provider prefix,
        // which tests look for in the recorded requests.
        sites.paymentProviderBase = standin().url().toString() + QStringLiteral("/provider");
        Site::overrideForTests(sites);
    }
    void TearDown() override {
        ShellTest::TearDown();
        // The key is shared by the whole process. Left in place, it would let the next test's
        // enter() pass its wait before that session had read a key of its own.
        CardTokenizer::setPublishableKey(std::nullopt);
    }

    // Signed in, the shell open, the session's payment options (and so the provider key) read.
    void enter(const QString& email = QStringLiteral("demo@orvane.example")) {
        // An empty answer from signIn means success, hence the false.
        ASSERT_FALSE(run(state.signInArea().signIn(email, QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
        ASSERT_TRUE(waitUntil([] { return CardTokenizer::available(); }));
        open();
    }

    // Returns null when no such widget is showing, so it also serves as the condition to wait on
    // for a sheet to open or close. Don't keep the pointer across a save or a close.
    template <typename T>
    T* shown() const {
        for (T* found : window->findChildren<T*>())
            if (found->isVisible() && !found->isHidden()) return found;
        return nullptr;
    }
    TopUpSheet* topUp() const { return shown<TopUpSheet>(); }
    AddCardSheet* addCard() const { return shown<AddCardSheet>(); }
    ModalRoute* top() const { return ModalRoute::topOf(shell); }

    void openTopUp(std::optional<qint64> shortfall = std::nullopt) {
        detach(showTopUpSheet(shell, shortfall), "test");
        // The sheet shows before its saved cards are there, so both are waited for; faces looked
        // up too early would be missing.
        ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr && topUp()->savedCards().has_value(); }));
        drainEvents();
    }
    void closeTop() {
        // A QPointer turns null when its object is deleted, so the wait below covers the route's
        // destruction and not just its hiding.
        QPointer<ModalRoute> route = top();
        ASSERT_TRUE(route);
        route->close();
        ASSERT_TRUE(waitUntil([&] { return route.isNull(); }));
        drainEvents();
    }
    // A failed ASSERT in a helper like this ends only the helper; the test that called it goes on.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    // Sends single key presses to the inner editor, so formatting runs after each one. Text
    // already in the field stays.
    void type(AppTextField* field, const QString& text) {
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClicks(field->editor(), text);
        drainEvents();
    }
    // Needs an open top-up sheet, as chip() does, and gives null when no face has the label.
    PaymentCardFace* face(const QString& label) const {
        for (PaymentCardFace* face : topUp()->sources()->faces())
            if (face->semanticLabel() == label) return face;
        return nullptr;
    }
    AppChip* chip(const QString& label) const {
        for (AppChip* chip : topUp()->chips())
            if (chip->label() == label) return chip;
        return nullptr;
    }
    // Presses "Add …" and waits for the attempt to end.
    void pay() {
        ASSERT_TRUE(topUp());
        ASSERT_TRUE(topUp()->payButton()->isEnabled());
        click(topUp()->payButton());
        // The attempt is over when the sheet has closed or is no longer busy, so a refusal ends
        // the wait as well as a success.
        ASSERT_TRUE(waitUntil([&] { return !topUp() || !topUp()->busy(); }));
        drainEvents();
    }
    // The top-up requests so far: their Idempotency-Key and body.
    QList<std::pair<QString, QJsonObject>> topUps() {
        QList<std::pair<QString, QJsonObject>> out;
        for (const QJsonObject& request : standin().sent({}, QStringLiteral("/v1/billing/wallet/topup")))
            out.append({request["headers"]["idempotency-key"].toString(), request["body"].toObject()});

        return out;
    }
    QJsonArray charges() { return standin().control("payments/charges", std::nullopt)["charges"].toArray(); }
    // Builds one answer for standin().script() in the service's error form: the HTTP status, and a
    // body whose error object holds the code and the message shown to the user.
    static QJsonObject refusal(int status, const char* code, const char* message) {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }
};

}  // namespace test
