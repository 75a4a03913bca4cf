#include "proxy_fixture.h"

#include "widgets/primary_button.h"

namespace {

using test::waitUntil;

class ProxyImportTest : public test::SavedProxiesTest {
protected:
    ProxyImportScreen* openImport() {
        ProxyImportScreen* page = openPage(new ProxyImportScreen);
        import_ = page;
        return page;
    }
    // Pastes `text` into the box, as a user's paste arrives.
    void paste(const QString& text) {
        // Selecting everything first makes the insertion replace the old text, and the whole text
        // arrives as one edit instead of one change per key.
        auto* box = qobject_cast<QPlainTextEdit*>(field("Proxies, one per line")->editor());
        ASSERT_TRUE(box);
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        box->insertPlainText(text);
        test::drainEvents();
    }
    PrimaryButton* saveButton() const {
        // Matched by the start of the label because the rest follows the box: "Save 0 proxies",
        // "Save 1 proxy".
        for (PrimaryButton* button : window->findChildren<PrimaryButton*>())
            if (button->isVisible() && button->label().startsWith("Save")) return button;
        return nullptr;
    }
    bool closed() const { return gone(import_); }

    // Becomes null when Qt deletes the page, so closed() can be asked afterwards and the waits
    // test it before calling the page.
    QPointer<ProxyImportScreen> import_;
};

TEST_F(ProxyImportTest, CommentsAndBlankLinesAloneFindNothingToSave) {
    openImport();
    EXPECT_FALSE(named("0 proxies found"));   // nothing typed yet
    // The last line would be a valid proxy without its "#", and it ends in a carriage return, so a
    // count of 0 shows that the mark and the line ending are both handled.
    paste(QStringLiteral("# office\n\n   \n#socks5://u:p@h.example:1080\r\n"));
    EXPECT_TRUE(named("0 proxies found"));
    ASSERT_TRUE(saveButton());
    EXPECT_EQ(saveButton()->label(), "Save 0 proxies");
    EXPECT_FALSE(saveButton()->isUsable());
}

TEST_F(ProxyImportTest, RejectedLinesAreCountedAndTheFirstFiveListed) {
    openImport();
    paste(QStringLiteral("# first\n"
                         "ok.example:1080\n"
                         "h.example:70000\n"
                         "lonely.example\n"
                         "\n"
                         "a.example\n"
                         "b.example\n"
                         "c.example\n"
                         "d.example\n"));
    EXPECT_TRUE(named("1 proxy found · 6 lines rejected"));
    EXPECT_TRUE(named("Line 3, port 70000 is not between 1 and 65535: h.example:70000"));
    EXPECT_TRUE(named("Line 4, no host and port: lonely.example"));
    EXPECT_TRUE(named("Line 8, no host and port: c.example"));
    EXPECT_FALSE(named("Line 9, no host and port: d.example"));
    EXPECT_EQ(saveButton()->label(), "Save 1 proxy");
    EXPECT_TRUE(saveButton()->isUsable());
}

TEST_F(ProxyImportTest, RebuiltLinesEncodeTheirCredentialsAndKeepAMissingScheme) {
    struct Case {
        ProxyParts parts;
        const char* line;
    };
    // "@" and ":" separate the parts of a proxy line, so inside credentials they become %40 and
    // %3A. An empty password drops its colon, and a password without a user name is dropped
    // altogether.
    const Case cases[] = {
        {{std::nullopt, "h.example", 8080, QString("a@b"), QString("p:w")}, "a%40b:p%3Aw@h.example:8080"},
        {{QString("socks5"), "h.example", 1080, QString("u"), QString()}, "socks5://u@h.example:1080"},
        {{QString("http"), "[2001:db8::1]", 3128, QString(), QString("lone")}, "http://[2001:db8::1]:3128"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProxyImportScreen::lineFor(c.parts), c.line);
}

TEST_F(ProxyImportTest, NotesBeyondEightAreCounted) {
    // Eight of the nine notes are listed and the ninth is counted: "…and 1 more".
    QStringList notes;
    for (int i = 1; i <= 9; ++i) notes << QStringLiteral("h%1.example:1: no").arg(i);
    const QString text = ProxyImportScreen::notesText(notes);
    EXPECT_TRUE(text.startsWith("Not accepted, left in the box to fix:\nh1.example:1: no\n"));
    EXPECT_TRUE(text.contains("h8.example:1: no\n…and 1 more"));
    EXPECT_FALSE(text.contains("h9.example"));
}

TEST_F(ProxyImportTest, RefusedLinesComeBackRewrittenWithANoteEach) {
    openImport();
    // Three of these lines parse, hence "Save 3 proxies". The two refused ones come back rebuilt
    // from their parts: the first loses its "/x" and keeps %40 encoded.
    paste(QStringLiteral("# mixed\n"
                         "good.proxy.example:1080\n"
                         "nothing-here\n"
                         "socks5://a%40b:pw@bad.invalid:1080/x\n"
                         "http://worse.invalid:8080\n"));
    press("Save 3 proxies");
    ASSERT_TRUE(waitUntil([&] { return import_ && !import_->busy() && !import_->notes().isEmpty(); }));
    EXPECT_EQ(import_->text(), "socks5://a%40b:pw@bad.invalid:1080\nhttp://worse.invalid:8080");
    EXPECT_EQ(import_->notes(), (QStringList{"bad.invalid:1080: The host bad.invalid does not resolve.",
                                             "worse.invalid:8080: The host worse.invalid does not resolve."}));
    EXPECT_EQ(toastText(), "1 saved, 2 not accepted");
    EXPECT_EQ(state.proxies().savedProxies().first().host, "good.proxy.example");
    EXPECT_FALSE(closed());
}

TEST_F(ProxyImportTest, AnImportWithoutRefusalsClosesThePage) {
    openImport();
    paste(QStringLiteral("one.proxy.example:1080\ntwo.proxy.example:1081"));
    press("Protocol for lines without one");
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    tapRow("HTTP");
    ASSERT_TRUE(waitUntil([&] { return import_->defaultScheme() == "http"; }));
    press("Save 2 proxies");
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(toastText(), "2 proxies saved");
    const QJsonArray sent = bodies("POST", "/v1/proxies/import").last().value("proxies").toArray();
    ASSERT_EQ(sent.size(), 2);
    // Neither pasted line names a scheme, so the protocol picked on the page has to reach the
    // request.
    EXPECT_EQ(sent[0].toObject().value("scheme").toString(), "http");
}

// A later batch failing leaves the earlier ones made: their lines leave the box, so that the
// next try sends only the rest.
TEST_F(ProxyImportTest, AFailedLaterBatchTakesTheLinesAlreadyMadeOutOfTheBox) {
    openImport();
    QStringList lines{QStringLiteral("# batch")};
    for (int i = 0; i < 501; ++i) lines << QStringLiteral("p%1.proxy.example:%2").arg(i).arg(1000 + i);
    // Index 3 is after the comment, p0 and p1. The first batch of 500 is then p0 to p498 plus the
    // bad line, and p499 and p500 go in the second.
    lines.insert(3, QStringLiteral("bad.invalid:1"));
    paste(lines.join('\n'));
    standin().script("POST", "/v1/proxies/import", QJsonArray{QJsonObject{{"pass", true}}, refusal(500, "internal", "The import stopped")});
    const int before = int(state.proxies().savedProxies().size());
    press("Save 502 proxies");
    ASSERT_TRUE(waitUntil([&] { return import_ && !import_->busy() && requestsTo("POST", "/v1/proxies/import") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return named("The import stopped") != nullptr; }));
    // The first batch made 499 and refused one; the line of the last batch stays as typed.
    EXPECT_EQ(import_->text(), "# batch\nbad.invalid:1\np499.proxy.example:1499\np500.proxy.example:1500");
    EXPECT_EQ(import_->notes(), QStringList{"bad.invalid:1: The host bad.invalid does not resolve."});
    EXPECT_EQ(int(state.proxies().savedProxies().size()), before + 499);
    EXPECT_TRUE(named("Save 3 proxies"));
}

TEST_F(ProxyImportTest, AnUnreadableAnswerShowsAPlainMessageNotItsParseText) {
    openImport();
    paste(QStringLiteral("one.proxy.example:1080"));
    // The status is a success, so the failure comes from reading the body. The text must survive
    // it for another try.
    standin().script("POST", "/v1/proxies/import", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"created", 5}}}}});
    press("Save 1 proxy");
    ASSERT_TRUE(waitUntil([&] { return import_ && !import_->busy() && requestsTo("POST", "/v1/proxies/import") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return named("Something went wrong.") != nullptr; }));
    EXPECT_EQ(import_->text(), "one.proxy.example:1080");
    EXPECT_FALSE(closed());
}

}  // namespace
