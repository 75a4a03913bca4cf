#pragma once

#include "reply.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class Phones;
class Router;
class StandinClock;
struct Phone;
struct Request;

// The storage of each phone under "/sdcard": a small seed tree made on first use (pictures in
// DCIM/Camera, a PDF and an archive in Download, ".nomedia", a folder too large to list),
// listing, rename, delete, new folder, copy and move with failures per item, content download
// and multipart upload. Only a running phone answers.
class PhoneFiles {
public:
    // Folders with more entries than this are refused as "directory_too_large".
    static constexpr int listingLimit = 20'000;

    PhoneFiles(const Phones& phones, const StandinClock& clock);

    // Back to the seed: every tree made afresh on next use, every switch off.
    void clear();
    void addRoutes(Router& router);
    // "/__standin/files": {"device_id", and any of "no_length", "end_early" (switches of the
    // content download), "hold" (each upload, download and change answers once the stand-in's
    // clock has moved on 1 s for each one held before it, itself included; listings are not held), "fill": {"path",
    // "count"} (that many files in a new folder), "sized": {"path", "size"} (a file whose bytes
    // are generated as served, never stored), "refuse_listing": path (listing it is refused;
    // "" lifts every refusal), "apk": {"refuse": message or null, "hold": bool} (APK installs
    // refused with that message, or answered only once the clock moved on a minute), "path"
    // (answers that entry with its "sha256")}. Every answer carries "apks": the size and
    // "sha256" of each APK the phone took.
    void addControlRoutes(Router& router);

private:
    struct Node {
        bool dir = false;
        QByteArray bytes;      // the content, when kept
        qint64 size = 0;
        QByteArray sha256;     // of an uploaded file
        qint64 modMs = -1;     // -1: no time
        qint64 virtualEntries = 0;   // a folder reported as holding this many more
    };
    using Tree = QMap<QString, Node>;   // full path → node; a folder's entries follow it in order

    struct Switches {
        bool noLength = false;
        bool endEarly = false;
        bool hold = false;
        int held = 0;
        QSet<QString> refusedListings;
        std::optional<QString> apkRefusal;
        bool apkHold = false;
    };

    // The running phone of the request's caller, with its tree.
    Tree& treeOf(const Request& request);
    Tree seedTree() const;
    QJsonObject entryJson(const QString& path, const Node& node, bool withHash = false) const;

    Reply list(const Request& request);
    Reply rename(const Request& request);
    Reply remove(const Request& request);
    Reply makeFolder(const Request& request);
    Reply paste(const Request& request, bool move);
    Reply content(const Request& request);
    Reply upload(const Request& request);
    Reply control(const Request& request);
    Reply installApk(const Request& request);
    Reply held(const Request& request, Reply reply);

    const Phones& phones_;
    const StandinClock& clock_;
    QHash<QString, Tree> trees_;
    QHash<QString, Switches> switches_;
    QHash<QString, QJsonArray> apksTaken_;
};
