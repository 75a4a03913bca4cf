#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// A multipart/form-data body: text fields, then one file part read from its source as the
// connection takes it. Random-access with a fixed size, so Qt streams it instead of buffering
// it whole, and can rewind it to send again.
class MultipartBody final : public QIODevice {
public:
    using Fields = QList<std::pair<QString, QString>>;

    struct Form {
        QByteArray boundary;
        Fields fields;
        QString fileField;
        QString fileName;
        QString contentType;
    };

    // "----rozorodive", the time in microseconds and a random 32-bit number, in decimal.
    static QByteArray newBoundary();
    // Double quotes become "%22"; carriage returns and line feeds are dropped.
    static QString headerSafe(QString text);
    // Every field part, then the file part's head.
    static QByteArray preamble(const Form& form);
    static QByteArray epilogue(const QByteArray& boundary);

    // `source` must deliver exactly `sourceSize` bytes; more or fewer fail the read, and so
    // does `stop` answering true.
    MultipartBody(const Form& form, std::unique_ptr<QIODevice> source, qint64 sourceSize, std::function<bool()> stop);
    ~MultipartBody() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return preamble_.size() + sourceSize_ + epilogue_.size(); }
    qint64 headBytes() const { return preamble_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 readSource(char* data, qint64 offset, qint64 maxSize);

    QByteArray preamble_;
    QByteArray epilogue_;
    std::unique_ptr<QIODevice> source_;
    qint64 sourceSize_;
    qint64 sourceAt_ = 0;   // where the next read of the source starts
    std::function<bool()> stop_;
};
