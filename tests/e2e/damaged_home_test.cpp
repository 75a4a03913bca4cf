#include "main_road_fixture.h"

#include "support/damaged_files.h"

namespace {

using namespace e2e;
using test::Damage;

// The real program started again on a home that a crash, a full disk or another process left
// damaged. A suite of its own, for the same reason.
class DamagedHome : public MainRoad {
protected:
    QString dataFolder() const { return home.path() + QStringLiteral("/.local/share/RozorOdive"); }
    QString data(const QString& name) const { return dataFolder() + u'/' + name; }

    // The data folder as `files` held it, whatever the last run left.
    void restore(const std::map<QString, QByteArray>& files) {
        QDir(dataFolder()).removeRecursively();
        for (const auto& [name, contents] : files) {
            const QString path = home.path() + u'/' + name;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
            file.write(contents);
        }
    }

    // Starts the program and waits for its first page: true for the shell with the phones,
    // false for the sign-in form.
    std::optional<bool> startShowsShell() {
        startClient();
        const auto window = windowOf(client.processId(), false);
        if (!window) return std::nullopt;
        std::optional<bool> shell;
        test::waitUntil(
            [&] {
                const QImage image = input->pixelsOf(window->id);
                if (image.isNull()) return false;
                if (goldButton(image).height() > 20) shell = false;
                else if (framedCards(image, image.rect()).size() >= 4) shell = true;
                return shell.has_value();
            },
            startBudget);
        if (!shell) shot(window->id, "damaged-home");
        return shell;
    }
};

// Signed in once, then started again on damaged files: a session that cannot be read leaves
// the user signed out with the file kept, beside it or in its place; damage anywhere else
// keeps the session and shows the shell. Never a crash or a hang.
TEST_F(DamagedHome, StartsOnTheSignInFormOrTheShellAndKeepsWhatItCouldNotRead) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    endClient();
    std::map<QString, QByteArray> signedIn;
    for (auto& [name, contents] : contentsUnder(home.path())) {
        if (name.startsWith(QLatin1String(".local/share/RozorOdive/"))) signedIn.emplace(name, contents);
    }
    ASSERT_TRUE(signedIn.contains(QStringLiteral(".local/share/RozorOdive/auth_tokens.json")));

    struct Row {
        const char* what;
        std::vector<std::pair<QString, Damage>> damages;
        bool shell;
    };
    const Row rows[] = {
        {"the session, random bytes", {{"auth_tokens.json", Damage::randomBytes}}, false},
        {"the session, a folder", {{"auth_tokens.json", Damage::folder}}, false},
        {"the session, a pipe", {{"auth_tokens.json", Damage::pipe}}, false},
        {"everything else",
         {{"device_id.json", Damage::randomBytes},
          {"appearance_theme.json", Damage::truncated},
          {"onboarding_seen.json", Damage::wrongShape},
          {"account_cards.json", Damage::empty},
          {"stream_quality_manual.json", Damage::folder},
          {"auth_tokens.lock", Damage::pipe},
          {"rozorodive.log", Damage::pipe},
          {"rozorodive-boot.log", Damage::folder}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(restore(signedIn));
        std::map<QString, QByteArray> damaged;
        for (const auto& [name, damage] : row.damages) {
            const QString path = data(name);
            // A key the first run never wrote gets a value to damage.
            damaged[name] = test::damage(path, damage, test::contentOf(path).value_or(QByteArrayLiteral(R"("light")")));
        }
        const QByteArray tokens = test::contentOf(data(QStringLiteral("auth_tokens.json"))).value_or(QByteArray());

        const std::optional<bool> shell = startShowsShell();
        ASSERT_TRUE(shell.has_value()) << "neither the sign-in form nor the shell\n" << clientLog.toStdString();
        EXPECT_EQ(*shell, row.shell);
        EXPECT_EQ(client.state(), QProcess::Running);
        for (const auto& [name, damage] : row.damages) {
            SCOPED_TRACE(name.toStdString());
            const QString path = data(name);
            const QString copy = path + QStringLiteral(".damaged");
            if (test::hasBytes(damage)) {
                // Read at start and kept beside at once, or (the logs) appended to.
                EXPECT_TRUE(test::contentOf(copy) == damaged[name] ||
                            test::contentOf(path).value_or(QByteArray()).startsWith(damaged[name]));
            } else {
                EXPECT_TRUE(QFileInfo::exists(path) || QFileInfo::exists(copy)) << "kept in its place or beside";
            }
        }
        if (row.shell) EXPECT_EQ(test::contentOf(data(QStringLiteral("auth_tokens.json"))), tokens) << "the session kept";
        endClient();
    }
}

}  // namespace
