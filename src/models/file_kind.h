#pragma once

#include <QStringView>

enum class FileKind : quint8 { image, document, audio };

// By the name's extension, in any letter case; a name without one is a document.
FileKind fileKindFor(QStringView name);
