#include "app/program_icon.h"

#include <QApplication>
#include <QDir>

namespace {

// The build's resource: one PNG file per size.
const QString folder = QStringLiteral(":/program_icon");

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
        icon.addFile(folder + u'/' + name);
    }
    return icon;
}

void useProgramIcon() { QApplication::setWindowIcon(programIcon()); }
