/*
 * Serves each phone's storage from an in-memory tree keyed by full path, where a folder's content
 * is the run of keys sharing its prefix. The client's file requests reach the tree through treeOf,
 * which seeds it on first use, and pass paths through checked. A thrown Refusal ends the request,
 * except in remove and paste, which catch one per item and report it in "failed". Content is the
 * stored bytes when kept, otherwise a repeating pattern made from size and path. The control route
 * sets switches per phone, which list, content, installApk and held read for later answers.
 */
#include "phone_files.h"

#include "phones.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QJsonArray>

#include <algorithm>
#include <memory>

namespace {

const QString root = QStringLiteral("/sdcard");
// Files larger than this are generated as they are served rather than made whole.
constexpr qint64 streamedFrom = 4 * 1024 * 1024;

Refusal invalidPath() {
    return Refusal{400, QStringLiteral("invalid_path"), QStringLiteral("That path is not on the phone's storage.")};
}

Refusal notFound() { return Refusal{404, QStringLiteral("file_not_found"), QStringLiteral("No such file or folder.")}; }

// The path as the tree keys it (no trailing "/"); refused outside "/sdcard" or with an empty,
// "." or ".." segment.
QString checked(QString path) {
    // One slash is dropped at most: "/sdcard/" becomes "/sdcard", while "/sdcard//" becomes
    // "/sdcard/" and is refused below for its empty segment.
    if (path.size() > root.size() && path.endsWith(u'/')) path.chop(1);
    // The slash belongs to the prefix, so that "/sdcard2" does not pass as lying inside the root.
    if (path != root && !path.startsWith(root + u'/')) throw invalidPath();
    const QStringList segments = path.mid(root.size() + 1).split(u'/');
    // Splitting the nothing that follows the root still gives one empty segment, so without this
    // test "/sdcard" itself would be refused.
    if (path != root) {
        for (const QString& segment : segments) {
            if (segment.isEmpty() || segment == u"." || segment == u"..") throw invalidPath();
        }
    }
    return path;
}

// Both helpers expect a checked path. The parent of the root is an empty string, shorter than the
// root, which is what ends the climb in upload.
QString parentOf(const QString& path) { return path.left(path.lastIndexOf(u'/')); }
QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Trimming serves only the test for a blank name: rename uses the name as sent, with the spaces
// around it.
bool badName(const QString& name) {
    return name.trimmed().isEmpty() || name.contains(u'/') || name == u"." || name == u"..";
}

// Deterministic content for a file whose bytes are not kept.
QByteArray patterned(qint64 size, const QString& name) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The salt, 0 to 96, shifts the pattern: with a salt of 10, byte 0 is 10 and byte 241 is 0
    // again. PatternedDevice repeats this arithmetic, so the two must change together. Callers
    // pass the full path, not just the last segment.
    const int salt = int(qHash(name) % 97);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i + salt) % 251);
    return bytes;
}

// The same bytes as `patterned`, made as they are read: a large file is never held whole.
class PatternedDevice : public QIODevice {
public:
    PatternedDevice(qint64 size, const QString& name) : size_(size), salt_(int(qHash(name) % 97)) {}
    // Random access is what makes pos() usable in readData; a sequential device reports 0 there,
    // and each read would start the pattern again.
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 at = pos();
        // The last read is cut to what remains. At or past the end n is 0 or less, so the loop
        // does nothing and 0 is returned.
        const qint64 n = std::min(most, size_ - at);
        for (qint64 i = 0; i < n; ++i) data[i] = char((at + i + salt_) % 251);
        return std::max<qint64>(n, 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 size_;
    int salt_;
};

// The path given here is the client's own text, not the checked form, so the client can match it
// with what it asked for.
QJsonObject failure(const QString& path, const Refusal& refusal) {
    return {{"path", path}, {"code", refusal.code}, {"message", refusal.message}};
}

}  // namespace

PhoneFiles::PhoneFiles(const Phones& phones, const StandinClock& clock) : phones_(phones), clock_(clock) {}

void PhoneFiles::clear() {
    trees_.clear();
    switches_.clear();
    apksTaken_.clear();
}

PhoneFiles::Tree PhoneFiles::seedTree() const {
    const qint64 now = clock_.nowMs();
    // The product starts from a double, so 40 days, or 3,456,000,000 ms, does not overflow an int,
    // and 0.5 gives twelve hours ago.
    const auto ago = [now](double days) { return now - qint64(days * 24 * 3600 * 1000); };
    Tree tree;
    const auto folder = [&](const QString& path, double days) { tree.insert(path, Node{true, {}, 0, {}, ago(days), 0}); };
    // Only a size is set. The empty bytes then differ from the size, which is how content knows
    // that it must generate the file.
    const auto file = [&](const QString& path, qint64 size, double days) {
        tree.insert(path, Node{false, {}, size, {}, ago(days), 0});
    };
    // Each folder needs a node of its own, since the handlers look folders up by key and do not
    // infer them from the files beneath.
    folder(root, 40);
    folder(root + QStringLiteral("/Android"), 40);
    // Far more than a listing may hold: opening it is refused.
    tree.insert(root + QStringLiteral("/Android/data"), Node{true, {}, 0, {}, ago(39), listingLimit + 30'000});
    folder(root + QStringLiteral("/DCIM"), 30);
    folder(root + QStringLiteral("/DCIM/Camera"), 2);
    file(root + QStringLiteral("/DCIM/Camera/IMG_20250301_101500.jpg"), 2'431'877, 14);
    file(root + QStringLiteral("/DCIM/Camera/IMG_20250302_184233.jpg"), 1'988'204, 13);
    file(root + QStringLiteral("/DCIM/Camera/PXL_20250310_090112.heic"), 1'204'551, 2);
    file(root + QStringLiteral("/DCIM/Camera/VID_20250311_120000.mp4"), 18'733'020, 1.5);
    folder(root + QStringLiteral("/DCIM/Screenshots"), 5);
    file(root + QStringLiteral("/DCIM/Screenshots/Screenshot_20250312-081500.png"), 341'220, 0.5);
    folder(root + QStringLiteral("/Download"), 3);
    file(root + QStringLiteral("/Download/report.pdf"), 48'213, 3);
    file(root + QStringLiteral("/Download/archive.tar.gz"), 5'242'880, 8);
    folder(root + QStringLiteral("/Music"), 20);
    file(root + QStringLiteral("/Music/Morning run.mp3"), 4'118'400, 20);
    file(root + QStringLiteral("/Music/voice note.m4a"), 212'004, 6);
    folder(root + QStringLiteral("/Documents"), 25);
    folder(root + QStringLiteral("/Podcasts"), 12);
    file(root + QStringLiteral("/Documents/notes.txt"), 1'532, 0.2);
    // No time: the phone never stamped it.
    tree.insert(root + QStringLiteral("/.nomedia"), Node{false, {}, 0, {}, -1, 0});
    return tree;
}

// The state is tested first, so a phone that is not online gets 409 and no tree is seeded for it
// here. The reference points into trees_: do not keep it across a clear or the insertion of
// another phone's tree.
PhoneFiles::Tree& PhoneFiles::treeOf(const Request& request) {
    const Phone& phone = phones_.visible(request);
    if (phone.state != u"online")
        throw Refusal{409, QStringLiteral("device_not_running"), QStringLiteral("The phone is not running.")};
    auto found = trees_.find(phone.id);
    if (found == trees_.end()) found = trees_.insert(phone.id, seedTree());
    return *found;
}

QJsonObject PhoneFiles::entryJson(const QString& path, const Node& node, bool withHash) const {
    QJsonObject entry{{"path", path}, {"name", nameOf(path)}, {"is_dir", node.dir}, {"size", node.dir ? 0 : node.size}};
    if (node.modMs >= 0) entry.insert("mod_time", StandinClock::iso(node.modMs));
    if (withHash && !node.sha256.isEmpty()) entry.insert("sha256", QString::fromLatin1(node.sha256.toHex()));
    return entry;
}

// The handlers capture this, so the object must live as long as the router may call them. Copy and
// move share paste and differ only in its flag.
void PhoneFiles::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices/{}/files", Access::bearer, [this](Request& r) { return list(r); });
    router.add("POST", "/v1/devices/{}/files", Access::bearer, [this](Request& r) { return upload(r); });
    router.add("GET", "/v1/devices/{}/files/content", Access::bearer, [this](Request& r) { return content(r); });
    router.add("POST", "/v1/devices/{}/files/rename", Access::bearer, [this](Request& r) { return rename(r); });
    router.add("POST", "/v1/devices/{}/files/delete", Access::bearer, [this](Request& r) { return remove(r); });
    router.add("POST", "/v1/devices/{}/files/mkdir", Access::bearer, [this](Request& r) { return makeFolder(r); });
    router.add("POST", "/v1/devices/{}/files/copy", Access::bearer, [this](Request& r) { return paste(r, false); });
    router.add("POST", "/v1/devices/{}/files/move", Access::bearer, [this](Request& r) { return paste(r, true); });
    router.add("POST", "/v1/devices/{}/apks", Access::bearer, [this](Request& r) { return installApk(r); });
}

void PhoneFiles::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/files", Router::Access::open, [this](Request& r) { return control(r); });
}

Reply PhoneFiles::list(const Request& request) {
    Tree& tree = treeOf(request);
    // The refusal is matched with the query text as sent, before checked runs, so control must be
    // given the spelling the client uses.
    if (switches_.value(phones_.visible(request).id).refusedListings.contains(request.queryValue(QStringLiteral("path"))))
        throw Refusal{403, QStringLiteral("permission_denied"), QStringLiteral("That folder cannot be read.")};
    const QString folder = checked(request.queryValue(QStringLiteral("path")));
    const auto at = tree.constFind(folder);
    if (at == tree.constEnd() || !at->dir) throw notFound();
    const QString prefix = folder + u'/';
    QJsonArray entries;
    // Counting starts from the entries a folder only claims to have: "/sdcard/Android/data" starts
    // at 50,000 and is refused below even with nothing in the tree under it.
    qint64 count = at->virtualEntries;
    // Keys are sorted, so all that lies below the folder is one run. The search starts at the
    // prefix and not just after the folder's own key, because "/sdcard/DCIM-old" sorts between
    // "/sdcard/DCIM" and "/sdcard/DCIM/".
    for (auto it = tree.lowerBound(prefix); it != tree.end() && it.key().startsWith(prefix); ++it) {
        // A further slash means a deeper entry: listing "/sdcard/DCIM" gives "Camera" and
        // "Screenshots" but not the pictures in them.
        if (it.key().indexOf(u'/', prefix.size()) >= 0) continue;
        // Exactly 20,000 entries are still listed; one more ends the walk and leaves count over
        // the limit for the test below.
        if (++count > listingLimit) break;
        entries.append(entryJson(it.key(), *it));
    }
    if (count > listingLimit)
        throw Refusal{422, QStringLiteral("directory_too_large"), QStringLiteral("The folder has too many entries to list.")};
    return Reply::json({{"path", folder}, {"entries", entries}});
}

Reply PhoneFiles::rename(const Request& request) {
    Tree& tree = treeOf(request);
    const QString path = checked(request.text(QStringLiteral("path")));
    const QString name = request.text(QStringLiteral("name"));
    if (badName(name)) throw Refusal{400, QStringLiteral("invalid_name"), QStringLiteral("That name cannot be used.")};
    if (path == root || !tree.contains(path)) throw notFound();
    const QString target = parentOf(path) + u'/' + name;
    // This has to come before the test for a taken name, which would find the entry itself and
    // answer 409.
    if (target == path) return Reply::json({{"entry", entryJson(path, tree.value(path))}});
    if (tree.contains(target))
        throw Refusal{409, QStringLiteral("file_exists"), QStringLiteral("Something called %1 is already there.").arg(name)};
    // The entry and all below it are gathered under new keys, then merged in. Renaming
    // "/sdcard/DCIM" to "Pics" cuts 12 characters from "/sdcard/DCIM/Camera" and puts
    // "/sdcard/Pics" before the remaining "/Camera". The nodes keep their times and hashes.
    Tree moved;
    moved.insert(target, tree.take(path));
    const QString prefix = path + u'/';
    for (auto it = tree.lowerBound(prefix); it != tree.end() && it.key().startsWith(prefix);) {
        moved.insert(target + it.key().mid(path.size()), it.value());
        it = tree.erase(it);
    }
    tree.insert(moved);
    return held(request, Reply::json({{"entry", entryJson(target, tree.value(target))}}));
}

Reply PhoneFiles::remove(const Request& request) {
    Tree& tree = treeOf(request);
    QJsonArray failed;
    // Items are taken in order and one refusal does not stop the rest. Given "/sdcard/DCIM" and
    // then "/sdcard/DCIM/Camera", the second is reported as not found, since it went with the
    // first.
    for (const QJsonValue& value : request.json.value("paths").toArray()) {
        const QString asked = value.toString();
        try {
            const QString path = checked(asked);
            if (path == root) throw Refusal{403, QStringLiteral("forbidden"), QStringLiteral("The storage itself cannot go.")};
            if (!tree.contains(path)) throw notFound();
            tree.remove(path);
            const QString prefix = path + u'/';
            for (auto it = tree.lowerBound(prefix); it != tree.end() && it.key().startsWith(prefix);) it = tree.erase(it);
        } catch (const Refusal& refusal) {
            failed.append(failure(asked, refusal));
        }
    }
    return held(request, Reply::json({{"failed", failed}}));
}

Reply PhoneFiles::makeFolder(const Request& request) {
    Tree& tree = treeOf(request);
    const QString path = checked(request.text(QStringLiteral("path")));
    if (path == root) throw Refusal{409, QStringLiteral("file_exists"), QStringLiteral("That folder is already there.")};
    // Unlike upload, this makes no missing folders: the direct parent must already be there.
    const auto parent = tree.constFind(parentOf(path));
    if (parent == tree.constEnd() || !parent->dir) throw notFound();
    if (tree.contains(path))
        throw Refusal{409, QStringLiteral("file_exists"), QStringLiteral("Something called %1 is already there.").arg(nameOf(path))};
    tree.insert(path, Node{true, {}, 0, {}, clock_.nowMs(), 0});
    return held(request, Reply::json({{"entry", entryJson(path, tree.value(path))}}));
}

Reply PhoneFiles::paste(const Request& request, bool move) {
    Tree& tree = treeOf(request);
    // A bad destination refuses the whole request, while a bad item only lands in "failed". No
    // item can take the destination away, since a path that contains it is refused below.
    const QString to = checked(request.text(QStringLiteral("to")));
    const auto into = tree.constFind(to);
    if (into == tree.constEnd() || !into->dir) throw notFound();
    QJsonArray failed;
    for (const QJsonValue& value : request.json.value("paths").toArray()) {
        const QString asked = value.toString();
        try {
            const QString path = checked(asked);
            if (path == root || !tree.contains(path)) throw notFound();
            // Moving "/sdcard/DCIM" into "/sdcard/DCIM/Camera" would erase the destination along
            // with the source.
            if (to == path || to.startsWith(path + u'/'))
                throw Refusal{400, QStringLiteral("invalid_path"), QStringLiteral("A folder cannot go inside itself.")};
            const QString target = to + u'/' + nameOf(path);
            // This also catches an item pasted into the folder it is already in, and the second of
            // two items that share a name.
            if (tree.contains(target))
                throw Refusal{409, QStringLiteral("file_exists"),
                              QStringLiteral("Something called %1 is already there.").arg(nameOf(path))};
            Tree copied;
            copied.insert(target, tree.value(path));
            const QString prefix = path + u'/';
            for (auto it = tree.lowerBound(prefix); it != tree.end() && it.key().startsWith(prefix); ++it)
                copied.insert(target + it.key().mid(path.size()), it.value());
            // The whole subtree is in copied by now, so the source can go before the new keys are
            // merged.
            if (move) {
                tree.remove(path);
                for (auto it = tree.lowerBound(prefix); it != tree.end() && it.key().startsWith(prefix);) it = tree.erase(it);
            }
            tree.insert(copied);
        } catch (const Refusal& refusal) {
            failed.append(failure(asked, refusal));
        }
    }
    return held(request, Reply::json({{"failed", failed}}));
}

Reply PhoneFiles::content(const Request& request) {
    Tree& tree = treeOf(request);
    const QString path = checked(request.queryValue(QStringLiteral("path")));
    const auto at = tree.constFind(path);
    if (at == tree.constEnd()) throw notFound();
    if (at->dir) throw Refusal{400, QStringLiteral("is_a_directory"), QStringLiteral("That is a folder.")};
    Reply reply;
    reply.contentType = "application/octet-stream";
    // A copy and not a reference, because held indexes switches_ and may insert there. A phone
    // without an entry gets every switch off.
    const Switches switches = switches_.value(phones_.visible(request).id);
    // A file made by size is generated as it goes out, unless a switch asks for a broken answer.
    if (at->bytes.size() != at->size && at->size > streamedFrom && !switches.endEarly && !switches.noLength) {
        const qint64 size = at->size;
        // Size and path are captured by value, since the tree may have changed by the time the
        // function is called. Each call gives a new device at position 0.
        reply.stream = [size, path]() -> std::unique_ptr<QIODevice> {
            auto device = std::make_unique<PatternedDevice>(size, path);
            device->open(QIODevice::ReadOnly);
            return device;
        };
        return held(request, std::move(reply));
    }
    reply.body = at->bytes.size() == at->size ? at->bytes : patterned(at->size, path);
    // With both switches on, ending early wins.
    if (switches.endEarly) reply.framing = Reply::Framing::cutShort;
    else if (switches.noLength) reply.framing = Reply::Framing::unannounced;
    return held(request, std::move(reply));
}

// The count rises only while hold is on: the first held answer gets 1000 ms, the third 3000 ms. A
// thrown refusal does not get here, so it is neither delayed nor counted. Switching hold off keeps
// the count, and clear resets it.
Reply PhoneFiles::held(const Request& request, Reply reply) {
    Switches& switches = switches_[phones_.visible(request).id];
    if (switches.hold) reply.holdMs = 1000LL * ++switches.held;
    return reply;
}

Reply PhoneFiles::upload(const Request& request) {
    Tree& tree = treeOf(request);
    const auto pathPart = request.formFile("path");
    const auto filePart = request.formFile("file");
    if (!pathPart || !filePart)
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("The form needs a path and a file.")};
    // The client writes a quote in a form value as "%22".
    const QString path = checked(QString::fromUtf8(pathPart->first).replace(QLatin1String("%22"), QLatin1String("\"")));
    // The phone places a file at its full path, making the folders on the way.
    for (QString folder = parentOf(path); folder.size() >= root.size(); folder = parentOf(folder)) {
        // The climb goes upward from the file: for "/sdcard/a/b/c.txt" it adds "/sdcard/a/b" and
        // "/sdcard/a", then finds the root and stops.
        const auto at = tree.constFind(folder);
        if (at != tree.constEnd()) {
            if (!at->dir) throw notFound();
            break;
        }
        tree.insert(folder, Node{true, {}, 0, {}, clock_.nowMs(), 0});
    }
    if (const auto old = tree.constFind(path); old != tree.constEnd() && old->dir)
        throw Refusal{409, QStringLiteral("file_exists"), QStringLiteral("A folder of that name is there.")};
    const QByteArray& bytes = filePart->first;
    // Kept as size and hash; the content of a small file is kept too, so it downloads alike.
    constexpr qint64 keptBytes = 8 * 1024 * 1024;
    // Above the limit the node has the true size and hash but no bytes, so a download gets pattern
    // bytes of the same length.
    Node node{false, bytes.size() <= keptBytes ? bytes : QByteArray(), bytes.size(),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), clock_.nowMs(), 0};
    tree.insert(path, node);
    return held(request, Reply::json({{"file", entryJson(path, node, true)}}));
}

Reply PhoneFiles::installApk(const Request& request) {
    const Phone& phone = phones_.visible(request);
    if (phone.state != u"online")
        throw Refusal{409, QStringLiteral("device_not_running"), QStringLiteral("The phone is not running.")};
    const auto apk = request.formFile("apk");
    if (!apk || apk->first.isEmpty())
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("The form needs an apk file.")};
    Switches& switches = switches_[phone.id];
    // Kept as size and hash only.
    apksTaken_[phone.id].append(QJsonObject{
        {"size", double(apk->first.size())},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(apk->first, QCryptographicHash::Sha256).toHex())}});
    // The APK is on record by now, so a refused install shows up in "apks" as well.
    Reply reply = switches.apkRefusal
                      ? Reply::error(Refusal{422, QStringLiteral("install_failed"), *switches.apkRefusal})
                      : Reply::json({{"installed", true}, {"size", double(apk->first.size())}});
    // Kept back until the stand-in's clock moves on a minute: the client shows "installing" meanwhile.
    if (switches.apkHold) reply.holdMs = 60'000;
    // Installs do not pass through held, so the "hold" switch neither delays nor counts them.
    return reply;
}

Reply PhoneFiles::control(const Request& request) {
    const QString id = request.text(QStringLiteral("device_id"));
    // The phone is looked up whatever its state, so its storage can be prepared while it is not
    // online.
    if (!phones_.find(id)) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    Switches& switches = switches_[id];
    if (request.json.contains("no_length")) switches.noLength = request.json.value("no_length").toBool();
    if (request.json.contains("end_early")) switches.endEarly = request.json.value("end_early").toBool();
    if (request.json.contains("hold")) switches.hold = request.json.value("hold").toBool();
    auto found = trees_.find(id);
    if (found == trees_.end()) found = trees_.insert(id, seedTree());
    Tree& tree = *found;
    QJsonObject answer{{"no_length", switches.noLength}, {"end_early", switches.endEarly}, {"hold", switches.hold}};
    if (request.json.contains("fill")) {
        const QJsonObject fill = request.json.value("fill").toObject();
        const QString folder = checked(fill.value("path").toString());
        const int count = fill.value("count").toInt();
        tree.insert(folder, Node{true, {}, 0, {}, clock_.nowMs(), 0});
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("file_%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 3 ? u"jpg" : u"txt");
            // For i = 0 this is "file_00000.txt" with 1,000 bytes, stamped now; for i = 1 it is
            // "file_00001.jpg" with 8,919 bytes, stamped a minute earlier.
            tree.insert(folder + u'/' + name, Node{false, {}, qint64(1000 + (i * 7919) % 900'000), {}, clock_.nowMs() - i * 60'000LL, 0});
        }
    }
    if (request.json.contains("sized")) {
        // A file of the given size whose bytes are made as it is served, never stored.
        const QJsonObject sized = request.json.value("sized").toObject();
        const QString path = checked(sized.value("path").toString());
        const auto parent = tree.constFind(parentOf(path));
        if (parent == tree.constEnd() || !parent->dir) throw notFound();
        tree.insert(path, Node{false, {}, qint64(sized.value("size").toDouble()), {}, clock_.nowMs(), 0});
    }
    if (request.json.contains("refuse_listing")) {
        const QString path = request.json.value("refuse_listing").toString();
        if (path.isEmpty()) switches.refusedListings.clear();
        else switches.refusedListings.insert(path);
    }
    if (request.json.contains("apk")) {
        const QJsonObject apk = request.json.value("apk").toObject();
        // Unlike the switches above, both install switches are set anew whenever "apk" is given,
        // so {"hold": true} also lifts a refusal. An empty "refuse" text still refuses.
        switches.apkRefusal = apk.contains("refuse") && !apk.value("refuse").isNull()
                                  ? std::optional<QString>(apk.value("refuse").toString())
                                  : std::nullopt;
        switches.apkHold = apk.value("hold").toBool();
    }
    answer.insert("apks", apksTaken_.value(id));
    if (request.json.contains("path")) {
        // The path is looked up as given, without checked, and a missing entry is answered as null
        // instead of an error.
        const QString path = request.json.value("path").toString();
        const auto at = tree.constFind(path);
        answer.insert("entry", at == tree.constEnd() ? QJsonValue(QJsonValue::Null) : QJsonValue(entryJson(path, *at, true)));
    }
    return Reply::json(answer);
}
