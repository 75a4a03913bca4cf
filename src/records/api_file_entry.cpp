/*
 * Reads one entry of a phone's file listing; a modification time that cannot be read is left
 * unset.
 */
#include "records/api_file_entry.h"

using namespace Qt::Literals::StringLiterals;

QString ApiFileEntry::path() const { return text("path"_L1); }
QString ApiFileEntry::name() const { return text("name"_L1); }
bool ApiFileEntry::isDir() const { return flag("is_dir"_L1); }
qint64 ApiFileEntry::size() const { return integer("size"_L1); }
std::optional<QDateTime> ApiFileEntry::modTime() const { return time("mod_time"_L1); }
