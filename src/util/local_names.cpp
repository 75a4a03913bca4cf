/*
 * Turns a foreign name into a single path component, proposes numbered paths for it and checks
 * that a path lies directly in a folder. All of it works on text: freshPath() does not look at the
 * disk, so the caller tries n = 0, 1, 2 and so on until one is free, and it expects a name already
 * cleaned.
 */
#include "util/local_names.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace {

// On Windows, thisSystem and windows both apply its rules; elsewhere only an explicit windows
// does.
bool windowsRules(LocalNames::Rules rules) {
    static const bool onWindows = QSysInfo::kernelType() == QLatin1String("winnt");
    return onWindows ? rules != LocalNames::Rules::posix : rules == LocalNames::Rules::windows;
}

bool deviceName(const QString& stem) {
    const QString upper = stem.trimmed().toUpper();
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(upper)) return true;
    // Exactly four characters: "COM1" is reserved, "COM10" is not.
    if (upper.size() != 4 || !(upper.startsWith(u"COM") || upper.startsWith(u"LPT"))) return false;
    // Windows reserves the superscript digits one to three as well.
    const QChar digit = upper[3];
    return (digit >= u'0' && digit <= u'9') || digit == QChar(0x00B9) || digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

}  // namespace

QString LocalNames::clean(const QString& name, Rules rules) {
    if (name.isEmpty() || name == u"." || name == u"..") return QStringLiteral("_");
    const bool windows = windowsRules(rules);
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        const bool separator = c == u'/' || c == u'\\';
        const bool reserved = windows && QStringView(u"<>:\"|?*").contains(c);
        out += control || separator || reserved ? QChar(u'_') : c;
    }
    if (windows) {
        // Windows drops trailing dots and blanks, so "a." would open "a".
        for (qsizetype i = out.size() - 1; i >= 0 && (out[i] == u'.' || out[i] == u' '); --i) out[i] = u'_';
        // The stem ends at the first dot, since a device name counts whatever extension follows:
        // "nul.tar.gz" becomes "_.tar.gz". Trailing dots are already replaced, so "CON." arrives
        // as "CON_" and stays.
        const qsizetype dot = out.indexOf(u'.');
        const QString stem = dot < 0 ? out : out.left(dot);
        if (deviceName(stem)) out = u'_' + out.mid(stem.size());
    }
    return out;
}

QString LocalNames::freshPath(const QString& folder, const QString& name, int n) {
    QString base = folder;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\')) base += u'/';
    if (n == 0) return base + name;
    const QString number = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading one (0), where the whole name is kept together before
    // the number.
    if (dot < 1) return base + name + number;
    return base + name.left(dot) + number + name.mid(dot);
}

bool LocalNames::directlyIn(const QString& path, const QString& folder) {
    // The inner cleanPath drops a trailing slash, without which "/a/b/" would count as its own
    // parent, and resolves "..": "/a/b/../c" has the parent "/a". Symbolic links are not followed.
    const QString parent = QDir::cleanPath(QFileInfo(QDir::cleanPath(path)).absolutePath());
    return parent == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}
