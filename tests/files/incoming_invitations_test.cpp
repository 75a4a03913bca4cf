// Answering a share from the banner above the phones and from an invite link's sheet, against
// the stand-in: what each answer toasts or says, and what reached the service.

#include "sharing_fixture.h"

#include "api/api_exception.h"
#include "files/share_invite_sheet.h"
#include "phones/devices_banners.h"
#include "files/sharing_banners.h"
#include "widgets/help_link.h"
#include "widgets/secondary_button.h"

using namespace test;

namespace {

const QString inviteDemo = QStringLiteral("demo@orvane.example");

class IncomingInvitations : public SharingTest {
protected:
    // A share of the other account's phone with `with`; gives its id. The link's token is
    // "inv-" and the id unless one is given.
    QString invite(const QJsonObject& fields = {}) {
        QJsonObject body{{"id", team}, {"with", inviteDemo}};
        for (auto it = fields.begin(); it != fields.end(); ++it) body.insert(it.key(), it.value());
        return standin().control("invite", body)["share_id"].toString();
    }
    // A hidden banner counts as gone, so the tests can wait for null here after an answer without
    // depending on when the widget itself is deleted.
    InvitationBanner* banner(const QString& id) const {
        for (auto* found : window->findChildren<InvitationBanner*>())
            if (found->isVisible() && found->objectName() == "invite-" + id) return found;
        return nullptr;
    }
    InvitationBanner* showBanner(const QString& id) {
        run(state.sharing().loadInvitations());
        InvitationBanner* shown = nullptr;
        // The condition stores what it finds, so the pointer and the end of the wait come from the
        // same look. After a timeout `shown` is still null.
        waitUntil([&] { return (shown = banner(id)) != nullptr; });
        return shown;
    }
    // Finds by the exact words on the button's face and gives null when there is none, which tests
    // also use to prove that a button isn't offered.
    static PressScale* button(QWidget* in, const QString& label) {
        for (PressScale* press : in->findChildren<PressScale*>())
            if (press->faceText() == label) return press;
        return nullptr;
    }
    InviteLinkSheet* openLink(const QString& token) {
        // An old toast would end the wait below at once and pass for the answer to this link.
        Toast::dismiss();
        // A sheet closed a moment ago can still be a child of the window. Sheets from before are
        // noted so that a test opening several links in a row gets the new one; the pointers are
        // compared and not followed.
        const QList<InviteLinkSheet*> earlier = window->findChildren<InviteLinkSheet*>();
        detach(showShareInviteSheet(pane(), token), QStringLiteral("test"));
        InviteLinkSheet* fresh = nullptr;
        // A look-up ends in one of two ways, and either ends the wait: a new visible sheet, or a
        // toast saying why there is none. With a toast alone `fresh` stays null, which is what the
        // tests of failed links expect.
        waitUntil([&] {
            for (InviteLinkSheet* candidate : window->findChildren<InviteLinkSheet*>())
                if (candidate->isVisible() && !earlier.contains(candidate)) fresh = candidate;
            return fresh != nullptr || !toastText().isEmpty();
        });
        return fresh;
    }
};

}  // namespace

TEST_F(IncomingInvitations, TheBannerTellsWhoSharesWhatUntilWhen) {
    const QString id = invite();
    InvitationBanner* shown = showBanner(id);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->accessibleName(), "Other shared Someone else's with you");
    EXPECT_TRUE(showsText("Other shared Someone else's with you"));
    EXPECT_TRUE(showsText("other@orvane.example · No end date"));
    auto* help = shown->findChild<HelpLink*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label(), "What accepting a share means");
    EXPECT_TRUE(help->url().endsWith("/kb/accept-a-share"));
    // The pane's banners carry the invitation under the same key as its object name. After the
    // filter one key has to remain, so a second banner for the same share would fail here.
    EXPECT_EQ(pane()->findChild<DevicesBanners*>()->keys().filter("invite-"), QStringList{"invite-" + id});
}

TEST_F(IncomingInvitations, AcceptingFromTheBannerToastsOnceTheBannerIsGone) {
    const QString id = invite();
    InvitationBanner* shown = showBanner(id);
    ASSERT_TRUE(shown);
    PressScale* accept = button(shown, "Accept");
    PressScale* decline = button(shown, "Decline");
    ASSERT_TRUE(accept && decline);
    // Pressed straight through QTest, which delivers the press before it returns. The two checks
    // that follow have to see the buttons while the answer is still on its way.
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
    // Nothing has been answered before events run: both buttons wait.
    EXPECT_FALSE(accept->isEnabled());
    EXPECT_FALSE(decline->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Someone else's is in your Devices"; }));
    EXPECT_TRUE(waitUntil([&] { return banner(id) == nullptr; }));
    // One press is one request; a repeated accept would show as 2.
    EXPECT_EQ(requestsTo("POST", "/v1/shares/" + id + "/accept"), 1);
    // The toast alone doesn't prove the phone arrived: it has to be in the state's own list as
    // well.
    EXPECT_TRUE(state.phones().deviceOrNull(team));
}

TEST_F(IncomingInvitations, DecliningFromTheBannerSaysNothing) {
    const QString id = invite();
    InvitationBanner* shown = showBanner(id);
    ASSERT_TRUE(shown);
    click(button(shown, "Decline"));
    ASSERT_TRUE(waitUntil([&] { return banner(id) == nullptr; }));
    EXPECT_EQ(requestsTo("POST", "/v1/shares/" + id + "/decline"), 1);
    // An unwanted toast could still be waiting in the event queue when the banner goes. Without
    // this the check for no toast might run too early to catch it.
    drainEvents();
    EXPECT_EQ(toastText(), "");
}

TEST_F(IncomingInvitations, RefusedBannerAnswersAreWordedByCode) {
    struct Case {
        int status;
        const char* code;
        const char* toast;
    };
    // Both codes of an expired invitation share one toast, an unconfirmed address says where to
    // confirm it, and the last row stands for codes without words of their own, where the
    // service's message is shown as it came.
    const Case cases[] = {
        {410, "invite_expired", "This invite has expired. Ask Other to share again"},
        {410, "share_expired", "This invite has expired. Ask Other to share again"},
        {403, "email_not_verified", "Confirm your email address first (Wallet → Verify)"},
        {409, "conflict", "The service says no."},
    };
    // One invitation serves the whole table, since a refused answer leaves it open for the next
    // press.
    const QString id = invite();
    InvitationBanner* shown = showBanner(id);
    ASSERT_TRUE(shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The first two rows expect the same toast, so one left from the round before would
        // satisfy the second round before its request was answered.
        Toast::dismiss();
        standin().script("POST", "/v1/shares/" + id + "/accept", QJsonArray{refusal(c.status, c.code, "The service says no.")});
        click(button(shown, "Accept"));
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; })) << toastText().toStdString();
        // The toast may show while the banner is still busy, so the buttons are looked at once it
        // is free again.
        EXPECT_TRUE(waitUntil([&] { return !shown->busy(); }));
        EXPECT_TRUE(button(shown, "Accept")->isEnabled());
        // The same widget, not a rebuilt one: the next round presses buttons found through
        // `shown`.
        EXPECT_EQ(banner(id), shown);
    }
}

TEST(InvitationBannerTexts, AnExpiredInviteAsksItsOwnerOrTheOwner) {
    const ApiException expired(QStringLiteral("invite_expired"), QStringLiteral("Gone."), false, 410);
    struct Case {
        const char* owner;
        const char* toast;
    };
    const Case cases[] = {
        {"ana@x.example", "This invite has expired. Ask Ana to share again"},
        {"", "This invite has expired. Ask the owner to share again"},   // the service named no one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        ShareInvitation invitation;
        invitation.ownerEmail = QString::fromUtf8(c.owner);
        EXPECT_EQ(InvitationBanner::refusal(expired, invitation), c.toast);
    }
}

TEST_F(IncomingInvitations, ALinkSentByNumberNamesNoAddress) {
    // Addressed to an account other than the one signed in, so the accept is bound to be refused,
    // and marked as sent by number, so neither the sheet nor the refusal has an address to name.
    invite({{"with", "fleet@orvane.example"}, {"by_number", true}, {"token", "tok-number"}});
    InviteLinkSheet* sheet = openLink("tok-number");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(showsText("No end date."));
    click(sheet->acceptButton());
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(sheet->error(), "This invite is for another account. Sign in with that account to accept it.");
    // Looks through hidden lines too. "for ." is what "This invite is for <address>." would leave
    // if the address were empty, so it catches a sentence filled in with nothing.
    for (StyledText* line : sheet->findChildren<StyledText*>()) {
        EXPECT_FALSE(line->text().contains("Invited as")) << line->text().toStdString();
        EXPECT_FALSE(line->text().contains("for .")) << line->text().toStdString();
    }
    EXPECT_FALSE(state.phones().deviceOrNull(team));
}

TEST_F(IncomingInvitations, ALinkSheetAcceptsAnOpenInvitation) {
    invite({{"token", "tok-open"}});
    InviteLinkSheet* sheet = openLink("tok-open");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), "Other shared Someone else's with you");
    EXPECT_TRUE(showsText("No end date. Invited as demo@orvane.example."));
    ASSERT_TRUE(sheet->acceptButton());
    EXPECT_NE(button(sheet, "Not now"), nullptr);
    // Looked up without the session's token.
    for (const QJsonObject& request : standin().sent({}, QStringLiteral("/v1/shares/invites/tok-open")))
        EXPECT_FALSE(request["headers"].toObject().contains("authorization"));

    // Pressed through QTest directly, as on the banner: "Accepting…" and the disabled button have
    // to be read before the answer can close the sheet.
    QTest::mouseClick(sheet->acceptButton(), Qt::LeftButton, {}, sheet->acceptButton()->rect().center());
    EXPECT_EQ(sheet->acceptButton()->label(), "Accepting…");
    EXPECT_FALSE(sheet->acceptButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Someone else's is in your Devices"; }));
    // After an accept the sheet closes by itself, leaving no route open over the pane.
    EXPECT_TRUE(waitUntil([&] { return top() == nullptr; }));
    EXPECT_TRUE(state.phones().deviceOrNull(team));
}

TEST_F(IncomingInvitations, AnAnsweredLinkOnlySaysSo) {
    struct Case {
        const char* status;
        const char* line;
    };
    const Case cases[] = {
        {"active", "Already accepted. The phone is in your Devices."},
        {"declined", "This invite isn't open any more."},
        {"revoked", "This invite isn't open any more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A token for each status, so that a round looks up its own invitation and not the one
        // answered before.
        const QString token = QStringLiteral("tok-") + c.status;
        invite({{"token", token}, {"status", c.status}});
        InviteLinkSheet* sheet = openLink(token);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(showsText(c.line));
        EXPECT_EQ(sheet->acceptButton(), nullptr);
        // Nothing is left to decide: no "Not now", only a way out.
        EXPECT_EQ(button(sheet, "Not now"), nullptr);
        tapText("Close");
        // The sheet has to be off the stack before the next round opens another, whose own closing
        // is checked by the same condition.
        ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    }
}

TEST_F(IncomingInvitations, ALinkForAnotherAddressStaysOpenWithWhy) {
    invite({{"with", "fleet@orvane.example"}, {"token", "tok-fleet"}});
    InviteLinkSheet* sheet = openLink("tok-fleet");
    ASSERT_TRUE(sheet);
    // The text right above "Accept" is the date line now, the error line later: the button
    // keeps the same room under either, none kept for an error not there.
    const auto gapAbove = [&](const QString& text) {
        for (StyledText* line : sheet->findChildren<StyledText*>()) {
            if (line->text() != text || !line->isVisible()) continue;
            const int bottom = line->mapTo(sheet, QPoint(0, line->height())).y();
            return sheet->acceptButton()->mapTo(sheet, QPoint(0, 0)).y() - bottom;
        }
        ADD_FAILURE() << "no line " << text.toStdString();
        return -1;
    };
    const int beforeError = gapAbove("No end date. Invited as fleet@orvane.example.");
    click(sheet->acceptButton());
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy(); }));
    // The error line changes the layout, and positions are right only after the events that settle
    // it have run.
    drainEvents();
    EXPECT_EQ(gapAbove(*sheet->error()), beforeError);
    EXPECT_EQ(sheet->error(), "This invite is for fleet@orvane.example. Sign in with that account to accept it.");
    EXPECT_TRUE(showsText("This invite is for fleet@orvane.example. Sign in with that account to accept it."));
    EXPECT_TRUE(sheet->acceptButton()->isEnabled());
    EXPECT_EQ(sheet->acceptButton()->label(), "Accept");
    // A refusal doesn't end the sheet: it is still the top route, with "Accept" ready to be
    // pressed again.
    EXPECT_EQ(top(), ModalRoute::of(sheet));
}

TEST_F(IncomingInvitations, RefusedLinkAcceptsAreWordedByCode) {
    struct Case {
        int status;
        const char* code;
        const char* error;
    };
    // The same codes as on the banner, in the sheet's shorter words: an expired invitation doesn't
    // say whom to ask.
    const Case cases[] = {
        {403, "email_not_verified", "Confirm your email address first (Wallet → Verify)."},
        {410, "invite_expired", "This invite has expired."},
        {410, "share_expired", "This invite has expired."},
        {409, "conflict", "The service says no."},
    };
    invite({{"token", "tok-refused"}});
    InviteLinkSheet* sheet = openLink("tok-refused");
    ASSERT_TRUE(sheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        standin().script("POST", "/v1/shares/invites/tok-refused/accept", QJsonArray{refusal(c.status, c.code, "The service says no.")});
        click(sheet->acceptButton());
        // The error of the round before isn't cleared by the test. The wait therefore relies on
        // click() having made the sheet busy by the time it returns; otherwise the old error would
        // end it.
        ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
        EXPECT_EQ(sheet->error(), c.error);
    }
}

TEST_F(IncomingInvitations, FailedLookUpsToastAndOpenNothing) {
    struct Case {
        const char* what;
        const char* token;
        QJsonObject scripted;   // empty: the stand-in's own answer
        const char* toast;
    };
    invite({{"token", "tok-lapsed"}, {"expires_in_days", -1}});
    const Case cases[] = {
        {"unknown token", "tok-none", {}, "This invite link isn't valid any more"},
        {"lapsed", "tok-lapsed", {}, "This invite link has expired"},
        // Both codes of an expired invitation read alike, whatever the service's own words.
        {"share expired", "tok-share-gone", refusal(410, "share_expired", "Share is over."), "This invite link has expired"},
        {"invite expired", "tok-invite-gone", refusal(410, "invite_expired", "Invite is over."), "This invite link has expired"},
        {"no sharing", "tok-route", refusal(404, "unknown", "There is no such route."), "Sharing isn't available on this server yet"},
        {"other", "tok-other", refusal(409, "conflict", "Try again later."), "Try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.scripted.isEmpty()) standin().script("GET", QStringLiteral("/v1/shares/invites/") + c.token, QJsonArray{c.scripted});
        // openLink() gives null here because a toast ended its wait, so the text compared next is
        // the one this token brought.
        EXPECT_EQ(openLink(c.token), nullptr);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(top(), nullptr);
    }
}

TEST_F(IncomingInvitations, AnOwnerWithoutAnAddressIsSomeone) {
    // The whole answer is scripted and no invitation is made, so the sheet is built from these
    // fields alone. An empty owner_email reads "Someone" in the title, where the banner's refusal
    // says "the owner".
    const QJsonObject answer{{"status", 200},
                             {"body", QJsonObject{{"status", "pending"}, {"device_name", "Tablet"}, {"owner_email", ""},
                                                  {"email", inviteDemo}, {"expires_at", QJsonValue::Null}}}};
    standin().script("GET", "/v1/shares/invites/tok-anon", QJsonArray{answer});
    InviteLinkSheet* sheet = openLink("tok-anon");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), "Someone shared Tablet with you");
}
