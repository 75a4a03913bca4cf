/*
 * Checks the two places settings can be kept, JSON files in the app-data folder and the host's
 * secure-store channel, and the front that passes calls to whichever store was handed in. The file
 * tests look at the disk directly as well as through the store, because writes are queued: a read
 * must see a pending change that the file does not hold yet. Several of them damage files on
 * purpose and check that the key reads none while the old content is kept under a ".damaged" name.
 * The channel tests use a small host that records each call.
 */
#include "storage/channel_key_value_store.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "util/clock.h"
#include "util/named_channel.h"

#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands for a file that cannot be opened with a marker, so it is not mistaken for an empty one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Puts raw bytes on the disk without going through a store, making the folders on the way. Without
// a time given, the file keeps the time of its writing.
void place(const QString& path, const QByteArray& content, const QDateTime& modified = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.flush();   // a later flush would stamp the time anew
    if (modified.isValid()) file.setFileTime(modified, QFileDevice::FileModificationTime);
}

}  // namespace

TEST(FileKeyValueStore, StoresEachValueAsAJsonStringAndReadsItBack) {
    test::TempAppData dir;
    FileKeyValueStore store;
    // Each value strains the encoding in its own way: JSON inside JSON, characters outside ASCII,
    // escapes and a control character, and a text that would read as a number if it were stored
    // without quotes.
    const QString values[] = {
        QStringLiteral(R"({"a":1})"),
        QStringLiteral("Ünïcödé ✓ 🚀"),
        QStringLiteral("line\nbreak\t\"quoted\" back\\slash \u0001"),
        QStringLiteral("1"),
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.toStdString());
        test::run(store.write(QStringLiteral("k"), value));
        EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), value);
    }
    test::run(store.write(QStringLiteral("k"), QStringLiteral(R"({"a":1})")));
    // The file holds a JSON string whose text is itself JSON, hence the escaped inner quotes.
    EXPECT_EQ(contentOf(dir.file(QStringLiteral("k.json"))), R"("{\"a\":1}")");
}

TEST(FileKeyValueStore, ReadsNoneFromAnythingButANonEmptyJsonString) {
    test::TempAppData dir;
    FileKeyValueStore store;
    // Covers an empty file, an empty string, other JSON types, a cut-off string and bad UTF-8. The
    // two cases with commas would become valid JSON pieces if the content were merely wrapped in
    // brackets, yet a file must hold exactly one string. The lone C3 byte opens a two-byte
    // character that never ends.
    const QByteArray contents[] = {
        "", R"("")", R"({"a":1})", "42", "null", R"(["a"])", R"("unterminated)", R"("a","b")", R"("a"],["b")",
        "\"\xFF\xFE\"", "\"\xC3\"",
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content.toStdString());
        place(dir.file(QStringLiteral("k.json")), content);
        EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), std::nullopt);
    }
    // Blanks around the string are legal JSON, so they do not count as damage.
    place(dir.file(QStringLiteral("k.json")), R"(  "padded"  )");
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("padded"));
}

TEST(FileKeyValueStore, ReadingAndRemovingNeverCreateTheFolder) {
    test::TempAppData dir;
    FileKeyValueStore store;
    EXPECT_EQ(test::run(store.read(QStringLiteral("device_id"))), std::nullopt);
    test::run(store.remove(QStringLiteral("device_id")));
    // Neither looking for a key nor removing one that was never there may leave traces; only a
    // write makes the folder.
    EXPECT_FALSE(QFileInfo::exists(dir.path()));

    test::run(store.write(QStringLiteral("device_id"), QStringLiteral("abc")));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    EXPECT_EQ(test::run(store.read(QStringLiteral("device_id"))), QStringLiteral("abc"));
}

TEST(FileKeyValueStore, AnEmptyValueAndARemovedKeyBothReadNone) {
    test::TempAppData dir;
    FileKeyValueStore store;
    test::run(store.write(QStringLiteral("flag"), QStringLiteral("1")));
    // An empty value and no value cannot be told apart by a reader, so callers must not give
    // emptiness a meaning of its own.
    test::run(store.write(QStringLiteral("flag"), QString()));
    EXPECT_EQ(test::run(store.read(QStringLiteral("flag"))), std::nullopt);
    test::run(store.write(QStringLiteral("flag"), QStringLiteral("1")));
    test::run(store.remove(QStringLiteral("flag")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("flag"))), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("flag.json"))));
}

TEST(FileKeyValueStore, NamesFilesAfterTheKeyWithUnsafeCharactersReplaced) {
    // Latin letters, digits, dot, dash and underscore stay, and each other character becomes one
    // underscore. In "..\..\evil:name ü" that replaces both backslashes, the colon, the blank and
    // the ü; the dots remain, but with no separator left they are plain parts of a file name. The
    // last case holds two surrogate halves kept apart by a letter, so each counts as a character
    // by itself.
    const std::pair<QString, QString> cases[] = {
        {LocalStore::rememberedProxyKey(QStringLiteral("a/b")), QStringLiteral("proxy_remembered_a_b.json")},
        {QStringLiteral("auth_tokens"), QStringLiteral("auth_tokens.json")},
        {QStringLiteral("v1.2-x_Y"), QStringLiteral("v1.2-x_Y.json")},
        {QStringLiteral("..\\..\\evil:name ü"), QStringLiteral(".._.._evil_name__.json")},
        // Characters beyond the Basic Multilingual Plane are one character each, not two units.
        {QStringLiteral("phone\U0001F600-1"), QStringLiteral("phone_-1.json")},
        {QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("__.json")},
        {QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDE00), QStringLiteral("_a_.json")},
    };
    for (const auto& [key, name] : cases) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(FileKeyValueStore::fileName(key), name);
    }
    test::TempAppData dir;
    FileKeyValueStore store;
    test::run(store.write(LocalStore::rememberedProxyKey(QStringLiteral("a/b")), QStringLiteral("{}")));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("proxy_remembered_a_b.json"))));
    // Keys that map to the same file name share one value: what was written under "a/b" is read
    // under "a_b". New keys must therefore differ in more than replaced characters.
    EXPECT_EQ(test::run(store.read(QStringLiteral("proxy_remembered_a_b"))), QStringLiteral("{}"));
}

TEST(FileKeyValueStore, OverlappingWritesOfOneKeyKeepTheLastWhole) {
    test::TempAppData dir;
    FileKeyValueStore first;
    // Two stores over one folder, because the order of writes has to hold across stores and not
    // only within one.
    FileKeyValueStore second;
    // Much longer than the later values, so leftovers of it would show if a shorter write did not
    // replace the file whole.
    const QString big(4096, u'x');
    // All three writes are started before any is waited for, so they really overlap.
    auto one = first.write(QStringLiteral("k"), big);
    auto two = second.write(QStringLiteral("k"), QStringLiteral("two"));
    auto three = first.write(QStringLiteral("k"), QStringLiteral("three"));
    test::run(std::move(one));
    test::run(std::move(two));
    test::run(std::move(three));
    EXPECT_EQ(test::run(second.read(QStringLiteral("k"))), QStringLiteral("three"));
    // Hidden files are listed too, so a temporary file left behind would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("k.json")});
}

TEST(FileKeyValueStore, AWriteSweepsTheKeysTemporaryFilesLeftByAKilledProcess) {
    test::TempAppData dir;
    FileKeyValueStore store;
    const QDateTime now = Clock::current().now();
    // Ten minutes old, which the sweep takes as abandoned.
    const QDateTime longAgo = now.addSecs(-600);
    place(dir.file(QStringLiteral("k.json.AbC123")), "\"half", longAgo);
    place(dir.file(QStringLiteral("k.json.tmp")), "\"half", longAgo);
    // Recent enough to belong to a write still going on, perhaps in another process, so it must
    // stay.
    place(dir.file(QStringLiteral("k.json.Fresh1")), "\"being written", now);
    place(dir.file(QStringLiteral("other.json.Old123")), "\"other key", longAgo);
    // Begins like a temporary file of "k" but ends in .json, which makes it the file of the key
    // "k.json.x".
    place(dir.file(QStringLiteral("k.json.x.json")), R"("a key of its own")", longAgo);

    test::run(store.write(QStringLiteral("k"), QStringLiteral("v")));

    // Only the two old temporary files of "k" are gone; age alone does not condemn another key's
    // file.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"k.json", "k.json.Fresh1", "k.json.x.json", "other.json.Old123"}));
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("v"));
}

TEST(FileKeyValueStore, AWriteReturnsBeforeTheDiskIsTouchedAndAReadRightAfterSeesIt) {
    test::TempAppData dir;
    FileKeyValueStore store;
    const QString file = dir.file(QStringLiteral("k.json"));
    test::run(store.write(QStringLiteral("k"), QStringLiteral("v1")));
    ASSERT_EQ(contentOf(file), R"("v1")");

    // Long writes of other keys hold every worker, so the key's change waits in its queue: a
    // write made on the calling thread would already be in the file.
    std::vector<QCoro::Task<>> busy;
    const auto occupyWorkers = [&] {
        // Each value is 8 << 20, or 8,388,608, characters long.
        for (const char* key : {"busy1", "busy2", "busy3"}) busy.push_back(store.write(QString::fromLatin1(key), QString(8 << 20, u'b')));
    };
    occupyWorkers();
    auto writing = store.write(QStringLiteral("k"), QStringLiteral("v2"));
    // The file still has the old value while the read below already gives the new one, so reads
    // must look at pending changes before the disk.
    EXPECT_EQ(contentOf(file), R"("v1")");
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("v2"));
    // Pending changes are shared by all file stores of the process; if each kept its own, this one
    // would read "v1".
    EXPECT_EQ(test::run(FileKeyValueStore().read(QStringLiteral("k"))), QStringLiteral("v2"));   // another store too
    test::run(std::move(writing));
    EXPECT_EQ(contentOf(file), R"("v2")");

    // The first long writes may be finished by now, so the workers are filled again before the
    // removal.
    occupyWorkers();
    auto removing = store.remove(QStringLiteral("k"));
    EXPECT_TRUE(QFileInfo::exists(file));
    // A pending removal hides the value although the file is still there.
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), std::nullopt);
    test::run(std::move(removing));
    EXPECT_FALSE(QFileInfo::exists(file));
    // Waits for the long writes, so that none outlives the test.
    for (auto& task : busy) test::run(std::move(task));
}

TEST(FileKeyValueStore, ManyWritesOfOneKeyEndWithTheLastValue) {
    test::TempAppData dir;
    FileKeyValueStore store;
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 200; ++i) {
        // Account cards are up to 256 KiB of picture: large enough for the queue to fill.
        const QString value = QString::number(i) + QString(64 * 1024, u'p');
        writes.push_back(store.write(QStringLiteral("account_cards"), value));
        // Happens at 0, 50, 100 and 150, so a second key's writes are mixed in and its last value
        // is "150".
        if (i % 50 == 0) writes.push_back(store.write(QStringLiteral("other"), QString::number(i)));
        const auto read = test::run(store.read(QStringLiteral("account_cards")));
        ASSERT_TRUE(read);
        // The "p" after the number matters: without it, 1 would also accept a value that begins
        // with 19.
        ASSERT_TRUE(read->startsWith(QString::number(i) + u'p'));
    }
    for (auto& write : writes) test::run(std::move(write));
    const QByteArray last = contentOf(dir.file(QStringLiteral("account_cards.json")));
    EXPECT_TRUE(last.startsWith("\"199p"));
    // Two quotes, the three digits of 199 and 65,536 letters make 65,541 bytes, so nothing is cut
    // off or left over from an earlier write.
    EXPECT_EQ(last.size(), 2 + 3 + 64 * 1024);
    EXPECT_EQ(contentOf(dir.file(QStringLiteral("other.json"))), R"("150")");
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"account_cards.json", "other.json"}));
}

TEST(FileKeyValueStore, TheFolderAndTheFilesAreTheOwnersAlone) {
    test::TempAppData dir;
    FileKeyValueStore store;
    test::run(store.write(QStringLiteral("auth_tokens"), QStringLiteral("secret")));
    // Every right of the group and of others; one bit of it set on the folder or the file is a
    // failure.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(dir.path()).permissions() & others);
    EXPECT_FALSE(QFileInfo(dir.file(QStringLiteral("auth_tokens.json"))).permissions() & others);
}

// Whatever damage a key's file took, the key reads none and what the file held is never lost:
// a copy is kept beside it at once, or, where nothing can be read to copy, the entry itself is
// moved aside when a new value replaces it or the key is removed. Other keys read on.
TEST(FileKeyValueStore, ADamagedFileReadsNoneAndIsKeptBesideWhateverComesNext) {
    for (const test::Damage damage : test::allDamages) {
        // Each damage is tried with both ways of ending a key's old file, as each must keep the
        // content by itself.
        for (const bool removing : {false, true}) {
            SCOPED_TRACE(std::string(test::nameOf(damage)) + (removing ? ", then removed" : ", then written"));
            test::TempAppData dir;
            FileKeyValueStore store;
            // A healthy neighbour, read again at the end to show that the damage stays with its
            // own key.
            test::run(store.write(QStringLiteral("other"), QStringLiteral("kept")));
            const QString file = dir.file(QStringLiteral("k.json"));
            const QString copy = file + QStringLiteral(".damaged");
            // Returns the bytes the damaged file now holds, which are what the copy must match.
            const QByteArray damaged = test::damage(file, damage, R"("a healthy value")");

            EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), std::nullopt);
            // Damage that leaves readable bytes is copied during the read; otherwise there is
            // nothing to copy yet, and the entry waits for the next write or removal.
            if (test::hasBytes(damage)) {
                EXPECT_EQ(test::contentOf(copy), damaged);
                EXPECT_EQ(test::contentOf(file), damaged) << "left for readers that know it better";
            } else {
                EXPECT_FALSE(QFileInfo::exists(copy));
            }

            if (removing) {
                test::run(store.remove(QStringLiteral("k")));
                EXPECT_FALSE(QFileInfo::exists(file));
            } else {
                test::run(store.write(QStringLiteral("k"), QStringLiteral("new")));
                // Reads through a new store, so the value does not depend on anything the first
                // one remembers.
                EXPECT_EQ(test::run(FileKeyValueStore().read(QStringLiteral("k"))), QStringLiteral("new"));
            }
            if (test::hasBytes(damage)) {
                // The write or removal must not replace the copy made by the read.
                EXPECT_EQ(test::contentOf(copy), damaged);
            } else {
                const QFileInfo kept(copy);
                // Where no bytes could be copied, the entry itself now bears the ".damaged" name:
                // either the folder with its content, or something that exists but is neither a
                // file nor a folder.
                EXPECT_TRUE(damage == test::Damage::folder ? QFileInfo(copy + QStringLiteral("/inside")).isDir()
                                                           : kept.exists() && !kept.isFile() && !kept.isDir());
            }
            EXPECT_EQ(test::run(store.read(QStringLiteral("other"))), QStringLiteral("kept"));
        }
    }
}

// A key written without being read first still keeps what its damaged file held.
TEST(FileKeyValueStore, AWriteOverADamagedFileNeverReadKeepsItFirst) {
    for (const test::Damage damage : test::allDamages) {
        SCOPED_TRACE(test::nameOf(damage));
        test::TempAppData dir;
        const QString file = dir.file(QStringLiteral("device_id.json"));
        const QByteArray damaged = test::damage(file, damage, R"("a healthy value")");
        // No read has noticed the damage before, so the write has to inspect the old file itself
        // before replacing it.
        test::run(FileKeyValueStore().write(QStringLiteral("device_id"), QStringLiteral("fresh")));
        EXPECT_EQ(test::contentOf(file), R"("fresh")");
        if (test::hasBytes(damage)) {
            EXPECT_EQ(test::contentOf(file + QStringLiteral(".damaged")), damaged);
        } else {
            EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".damaged")));
        }
    }
}

// A value its reader cannot use is copied beside its file, which stays; the copy outlives the
// next write. Values still on their way to the disk are this process's own: nothing is kept.
TEST(FileKeyValueStore, AValueItsReaderRejectsIsKeptBesideBeforeTheNextWrite) {
    test::TempAppData dir;
    FileKeyValueStore store;
    const QString file = dir.file(QStringLiteral("auth_tokens.json"));
    // Well-formed for the store, a JSON string, but of no use to the code that reads tokens. The
    // store cannot know this, so the reader reports it through setAside.
    place(file, R"("{\"access_token\":5}")");
    ASSERT_EQ(test::run(store.read(QStringLiteral("auth_tokens"))), QStringLiteral(R"({"access_token":5})"));
    test::run(store.setAside(QStringLiteral("auth_tokens"), QStringLiteral("not a token record")));
    EXPECT_EQ(contentOf(file + QStringLiteral(".damaged")), R"("{\"access_token\":5}")");
    // Setting aside copies and does not move, so the key keeps its file until something new is
    // written.
    EXPECT_EQ(contentOf(file), R"("{\"access_token\":5}")");

    test::run(store.write(QStringLiteral("auth_tokens"), QStringLiteral("fresh")));
    EXPECT_EQ(contentOf(file), R"("fresh")");
    EXPECT_EQ(contentOf(file + QStringLiteral(".damaged")), R"("{\"access_token\":5}")");

    // The write is started but not waited for, so setAside meets a pending value. Had it copied
    // anything, the copy would now hold "fresh" or "newer" in place of the old token record.
    auto writing = store.write(QStringLiteral("auth_tokens"), QStringLiteral("newer"));
    test::run(store.setAside(QStringLiteral("auth_tokens"), QStringLiteral("not a token record")));
    test::run(std::move(writing));
    EXPECT_EQ(contentOf(file + QStringLiteral(".damaged")), R"("{\"access_token\":5}")");

    // The newest damage replaces an older copy.
    place(file, "garbage");
    EXPECT_EQ(test::run(store.read(QStringLiteral("auth_tokens"))), std::nullopt);
    EXPECT_EQ(contentOf(file + QStringLiteral(".damaged")), "garbage");
}

// Each damage is said once, in words, whatever reads the key again meanwhile.
TEST(FileKeyValueStore, SaysOnceWhatItCouldNotRead) {
    // The folder's message does not mention a copy, since a read can make none of it.
    const std::pair<test::Damage, const char*> cases[] = {
        {test::Damage::randomBytes, "local store: k.json could not be read (not UTF-8 text); left out and kept as k.json.damaged"},
        {test::Damage::folder, "local store: k.json could not be read (a folder stands in its place); left out"},
    };
    for (const auto& [damage, said] : cases) {
        SCOPED_TRACE(test::nameOf(damage));
        test::TempAppData dir;
        FileKeyValueStore store;
        test::damage(dir.file(QStringLiteral("k.json")), damage, R"("v")");
        test::LogCapture log;
        // Three reads of the same damage must give one line between them.
        for (int i = 0; i < 3; ++i) test::run(store.read(QStringLiteral("k")));
        EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(said)});
    }
}

// A file this user may not read cannot be copied: it stays until a new value replaces it, and
// is moved aside then. Only a user the system refuses meets this; the superuser reads anything.
TEST(FileKeyValueStore, AFileThisUserMayNotReadIsMovedAsideByTheNextWrite) {
    test::TempAppData dir;
    const QString file = dir.file(QStringLiteral("k.json"));
    place(file, R"("secret")");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
    // Tries to open the file directly, as the rest of the test means nothing for a user whom
    // permissions do not stop.
    if (QFile probe(file); probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "this user reads files whatever their permissions";
    FileKeyValueStore store;
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), std::nullopt);
    // Copying needs reading, so the read can only report none and leave the file where it is.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    test::run(store.write(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("new"));
    // The file was moved with its permissions unchanged, so it must be made readable before its
    // content can be compared.
    ASSERT_TRUE(QFile::setPermissions(file + QStringLiteral(".damaged"), QFileDevice::ReadOwner));
    EXPECT_EQ(contentOf(file + QStringLiteral(".damaged")), R"("secret")");
}

// The app-data folder itself: a file in its place is moved aside, so values can be kept again.
TEST(FileKeyValueStore, AFileWhereTheFolderBelongsIsMovedAside) {
    test::TempAppData dir;
    // Takes the folder's own path for a plain file, so nothing can be stored below it until it is
    // moved.
    place(dir.path(), "not a folder");
    FileKeyValueStore store;
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), std::nullopt);
    test::run(store.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("v"));
    // The name is added to the folder's path, so the old file ends up beside the folder and not in
    // it.
    EXPECT_EQ(contentOf(dir.path() + QStringLiteral(".damaged")), "not a folder");
}

// The host side of the secure-store channel, as a test writes it.
class SecureStoreHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is registered for the whole process and refers to this fixture, which is why
        // TearDown has to remove it.
        NamedChannels::setHostHandler(NamedChannels::secureStore,
                                      [this](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                                          // Noted as method and key, for example "write theme",
                                          // before the answer is made, so calls that fail are
                                          // listed too.
                                          calls.append(method + u' ' + arguments.toMap().value(QStringLiteral("key")).toString());
                                          co_return answer(method, arguments.toMap());
                                      });
    }
    void TearDown() override { NamedChannels::setHostHandler(NamedChannels::secureStore, {}); }

    // Answers from the values map: a key it lacks gives an empty reply, not a failure, and an
    // unknown method is reported as not implemented. Values stay as they were given, so a test can
    // also put in something that is not text.
    ChannelReply answer(const QString& method, const QVariantMap& arguments) {
        const QString key = arguments.value(QStringLiteral("key")).toString();
        if (method == u"read") return values.contains(key) ? ChannelReply::of(values.value(key)) : ChannelReply::of({});
        if (method == u"write") {
            values.insert(key, arguments.value(QStringLiteral("value")));
            return ChannelReply::of({});
        }
        if (method == u"delete") {
            values.remove(key);
            return ChannelReply::of({});
        }
        return ChannelReply::notImplemented();
    }

    QVariantMap values;
    QStringList calls;
};

TEST_F(SecureStoreHost, TheChannelStoreReadsWritesAndDeletesThroughTheHost) {
    ChannelKeyValueStore store;
    test::run(store.write(QStringLiteral("theme"), QStringLiteral("dark")));
    EXPECT_EQ(values.value(QStringLiteral("theme")), QVariant(QStringLiteral("dark")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("theme"))), QStringLiteral("dark"));
    test::run(store.remove(QStringLiteral("theme")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("theme"))), std::nullopt);
    // Four calls in, four calls out: the channel store does not answer the read after the write
    // from a copy of its own.
    EXPECT_EQ(calls, (QStringList{"write theme", "read theme", "delete theme", "read theme"}));
}

TEST_F(SecureStoreHost, TheChannelStoreReadsNoneFromAnythingButNonEmptyText) {
    ChannelKeyValueStore store;
    values.insert(QStringLiteral("empty"), QString());
    values.insert(QStringLiteral("number"), 42);
    values.insert(QStringLiteral("flag"), true);
    for (const char* key : {"empty", "number", "flag", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(test::run(store.read(QLatin1String(key))), std::nullopt);
    }
    // Replaces the fixture's host by one that refuses everything, as a locked keychain would.
    NamedChannels::setHostHandler(NamedChannels::secureStore, [](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        co_return ChannelReply::failure(QStringLiteral("locked"), QStringLiteral("keychain locked"));
    });
    EXPECT_EQ(test::run(store.read(QStringLiteral("theme"))), std::nullopt);
    // Passes if nothing is thrown: a refused write is dropped without telling the caller.
    test::run(store.write(QStringLiteral("theme"), QStringLiteral("dark")));
}

// Uses no fixture, so no host is registered; the store must finish each call instead of waiting
// for an answer.
TEST(ChannelKeyValueStore, WithNobodyAnsweringReadsNoneAndWritesVanish) {
    ChannelKeyValueStore store;
    test::run(store.write(QStringLiteral("theme"), QStringLiteral("dark")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("theme"))), std::nullopt);
    test::run(store.remove(QStringLiteral("theme")));
}

// Until a store is handed in, settings go to the host's channel (which keeps nothing on the
// desktop); once the program hands in the file store, they land in the app-data folder.
TEST_F(SecureStoreHost, TheLocalStoreUsesTheStoreHandedIn) {
    test::TempAppData dir;
    test::run(LocalStore::write(LocalStore::appearanceTheme, QStringLiteral("dark")));
    EXPECT_EQ(values.value(LocalStore::appearanceTheme).toString(), QStringLiteral("dark"));
    // The value went to the host alone, and no file appeared.
    EXPECT_FALSE(QFile::exists(dir.file(FileKeyValueStore::fileName(LocalStore::appearanceTheme))));

    // The store is handed over for good and serves the whole process, not only this test.
    LocalStore::use(std::make_unique<FileKeyValueStore>());
    test::run(LocalStore::write(LocalStore::appearanceTheme, QStringLiteral("light")));
    EXPECT_TRUE(QFile::exists(dir.file(FileKeyValueStore::fileName(LocalStore::appearanceTheme))));
    EXPECT_EQ(test::run(LocalStore::read(LocalStore::appearanceTheme)), QStringLiteral("light"));
    // Changing stores moves nothing: the host keeps "dark" while the folder has "light".
    EXPECT_EQ(values.value(LocalStore::appearanceTheme).toString(), QStringLiteral("dark"));

    // Puts the channel store back for whatever runs next, and shows that reads follow the change
    // at once.
    LocalStore::use(std::make_unique<ChannelKeyValueStore>());
    EXPECT_EQ(test::run(LocalStore::read(LocalStore::appearanceTheme)), QStringLiteral("dark"));
}
