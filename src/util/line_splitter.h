#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Cuts a byte stream into lines at LF, CR or CR LF, wherever the reads happen to split it (a
// CR at the end of one read and its LF at the start of the next end one line, not two).
class LineSplitter {
public:
    // The lines completed by `bytes`, without their line ends.
    QList<QByteArray> feed(QByteArrayView bytes);
    // At end of input: the last line when it had no line end.
    std::optional<QByteArray> finish();

    // Strict UTF-8: none when the line is not valid UTF-8.
    static std::optional<QString> decode(const QByteArray& line);

private:
    QByteArray partial_;
    bool afterCr_ = false;   // the last byte seen was a CR: an LF next belongs to it
};
