#pragma once

#include "platform/host.h"

#include <QDir>
#include <QTemporaryDir>

namespace test {

// A fresh app-data folder for one test; the folder itself does not exist until written.
class TempAppData {
public:
    TempAppData() { Host::setAppDataForTests(path()); }
    ~TempAppData() { Host::setAppDataForTests(previous_); }
    TempAppData(const TempAppData&) = delete;
    TempAppData& operator=(const TempAppData&) = delete;

    QString path() const { return root_.path() + QStringLiteral("/RozorOdive"); }
    QString file(const QString& name) const { return path() + u'/' + name; }
    QString root() const { return root_.path(); }

private:
    QString previous_ = Host::appData();
    QTemporaryDir root_;
};

}  // namespace test
