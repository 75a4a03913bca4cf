// Every file or folder a README names in backticks exists, relative to the repository's root or
// to the README's own folder, so a move or a rename that leaves a README behind fails here.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct NamedPath {
    QString readme;   // relative to the root
    QString path;
    bool operator==(const NamedPath&) const = default;
};

// A backticked span is taken for a path when it is one word of file-name characters with a folder
// ("tests/support/") or a file name's ending ("site.h", "phones_area.*", "preview_loading*").
// Build outputs ("build/…", "build-fuzz/…") are not in the tree; routes and other absolute
// names ("/v1/devices"), options, addresses, code and placeholders ("<target>") are not paths.
bool looksLikePath(const QString& span) {
    static const QRegularExpression word(QStringLiteral(R"(^[A-Za-z0-9_.*/+-]+$)"));
    static const QRegularExpression fileName(
        QStringLiteral(R"((^|/)[A-Za-z0-9_+-][A-Za-z0-9_.+-]*\.(h|cpp|cmake|json|md|py|png|txt|dict|in|rc|manifest|\*)$)"));
    static const QRegularExpression globbed(QStringLiteral(R"(^[A-Za-z0-9_]+\*[A-Za-z0-9_.]*$)"));
    if (!word.match(span).hasMatch() || span.startsWith(u'/') || span.startsWith(u'-')) return false;
    if (span == u"build" || span.startsWith(QStringLiteral("build/")) || span.startsWith(QStringLiteral("build-")))
        return false;
    return span.contains(u'/') || fileName.match(span).hasMatch() || globbed.match(span).hasMatch();
}

// The spans of a README outside its fenced blocks.
QStringList backtickedSpans(const QString& markdown) {
    static const QRegularExpression span(QStringLiteral("`([^`\n]+)`"));
    QStringList spans;
    bool fenced = false;
    for (const QString& line : markdown.split(u'\n')) {
        if (line.trimmed().startsWith(QStringLiteral("```"))) {
            fenced = !fenced;
            continue;
        }
        if (fenced) continue;
        for (auto it = span.globalMatch(line); it.hasNext();) spans << it.next().captured(1);
    }
    return spans;
}

// A path with a '*' in its last part names whatever it matches, and at least one thing must.
bool existsUnder(const QDir& base, const QString& path) {
    const bool folder = path.endsWith(u'/');
    const QString trimmed = folder ? path.chopped(1) : path;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : trimmed.left(slash);
    const QString last = trimmed.mid(slash + 1);
    const QDir dir(base.filePath(parent.isEmpty() ? QStringLiteral(".") : parent));
    if (!last.contains(u'*')) {
        const QFileInfo info(dir.filePath(last));
        return info.exists() && (!folder || info.isDir());
    }
    const QDir::Filters kinds = (folder ? QDir::Dirs : QDir::AllEntries) | QDir::NoDotAndDotDot | QDir::Hidden;
    return !dir.entryList({last}, kinds).isEmpty();
}

bool isBuildTree(const QString& folder) { return QFileInfo::exists(folder + QStringLiteral("/CMakeCache.txt")); }

// Every README.md under the root, hidden folders and build trees left out.
QStringList readmesUnder(const QString& root) {
    QStringList found;
    QStringList folders{root};
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeFirst());
        if (folder.exists(QStringLiteral("README.md"))) found << folder.filePath(QStringLiteral("README.md"));
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = folder.filePath(name);
            if (!isBuildTree(path)) folders << path;
        }
    }
    return found;
}

QList<NamedPath> missingPaths(const QString& root) {
    const QDir rootDir(root);
    QList<NamedPath> missing;
    for (const QString& readme : readmesUnder(root)) {
        QFile file(readme);
        if (!file.open(QIODevice::ReadOnly)) {
            missing.append({rootDir.relativeFilePath(readme), QString()});
            continue;
        }
        const QDir own = QFileInfo(readme).dir();
        for (const QString& span : backtickedSpans(QString::fromUtf8(file.readAll()))) {
            if (looksLikePath(span) && !existsUnder(rootDir, span) && !existsUnder(own, span))
                missing.append({rootDir.relativeFilePath(readme), span});
        }
    }
    return missing;
}

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ReadmePaths, OnlyFileAndFolderNamesCountAsPaths) {
    const struct {
        const char* span;
        bool path;
    } cases[] = {
        {"src/README.md", true},
        {"tests/support/", true},
        {"linux/", true},
        {".ci/run", true},
        {"site.h", true},
        {"phones_area.*", true},
        {"phone_*.cpp", true},
        {"preview_loading*", true},
        {"build/runner/orvane_cloud", false},
        {"build-fuzz/corpus/", false},
        {"/__standin/reset", false},
        {"--seed FILE", false},
        {"http://127.0.0.1:8787", false},
        {"DIR/<screen>.png", false},
        {"Qt::EnterKeyReturn", false},
        {"stream().link()", false},
        {"AppState", false},
        {"123456", false},
        {"demo@orvane.example", false},
        {"^state\\.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_EQ(looksLikePath(QString::fromUtf8(c.span)), c.path);
    }
}

TEST(ReadmePaths, NamesAreFoundFromTheRootOrTheReadmesFolderAndTheMissingOnesReported) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    write(root.filePath("src/a/a.h"), "");
    write(root.filePath("src/a/a_part.cpp"), "");
    write(root.filePath("README.md"),
          "Kept: `src/a/a.h`, `src/a/`, `src/a/a_part.*`.\n"
          "Gone: `src/a/b.h` and `src/b/`, a file for a folder `src/a/a.h/`.\n"
          "```sh\nsrc/nowhere.sh `fenced.h`\n```\n");
    write(root.filePath("src/a/README.md"), "Beside it: `a.h`, `a_*.cpp`; from the root: `src/a/a.h`; not `c.*`.\n");
    // A build tree's READMEs (a fetched dependency's) are not ours.
    write(root.filePath("out/CMakeCache.txt"), "");
    write(root.filePath("out/dep/README.md"), "`missing.h`\n");

    const QList<NamedPath> expected{{"README.md", "src/a/b.h"},
                                    {"README.md", "src/b/"},
                                    {"README.md", "src/a/a.h/"},
                                    {"src/a/README.md", "c.*"}};
    EXPECT_EQ(missingPaths(root.path()), expected);
}

TEST(ReadmePaths, EveryPathTheRepositorysReadmesNameExists) {
    const QString root = QStringLiteral(ORVANE_SOURCE_DIR);
    ASSERT_FALSE(readmesUnder(root).isEmpty());
    for (const NamedPath& named : missingPaths(root))
        ADD_FAILURE() << qPrintable(named.readme) << " names `" << qPrintable(named.path) << "`, which is not there";
}

}  // namespace
