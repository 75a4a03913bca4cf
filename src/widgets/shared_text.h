#pragma once

#include <QObject>
#include <QString>

// One text shared by several fields (the phone search of the sidebar and of the phones pane):
// each field keeps its own text and follows this one. Setting the text it already holds tells
// nobody, so a field that echoes a change back starts no loop.
class SharedText : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};
