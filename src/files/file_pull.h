#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class ApiFileEntry;
class AppState;

// One batch download's run: its two counters and whether it goes on (the screen that started it
// still exists). Shared by the steps of a pull, which may outlive the screen.
struct PullRun {
    int saved = 0;
    int failed = 0;
    std::function<bool()> going;
};

// Makes a new local folder `name` (cleaned as a local name) under `parent` at the first free
// candidate, with any missing parents. Throws LocalFileError.
QString makeFreshDirectory(const QString& parent, const QString& name);

// Moves the finished download `temporaryFile` (kept in `folder`) to the first free candidate of
// `name` (cleaned) there; never replaces anything. Throws LocalFileError.
QString writeFreshFile(const QString& folder, const QString& name, const QString& temporaryFile);

// Pulls one phone entry into the local `folder`: a file through the phone's transfers, a folder
// rebuilt recursively, depth first, one entry at a time. Counts into `run`; stops before its
// next entry once the run stops going.
QCoro::Task<> pull(AppState& state, QString deviceId, ApiFileEntry entry, QString folder, std::shared_ptr<PullRun> run);
