#pragma once

#include "models/support_message.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class QVBoxLayout;
class SupportBubble;

// The messages of one conversation, oldest first, in runs by author and time with a separator
// before each new day. System messages are not shown: they feed the details. The view shows
// and fetches attachments; the conversation screen owns the messages and the scroll position.
class SupportTranscript : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int groupGapSeconds = 600;
    static constexpr int groupSpacing = 14;
    static constexpr int innerSpacing = 4;

    SupportTranscript(QString ticketId, int contentWidth, QWidget* parent = nullptr);

    void setMessages(const QList<SupportMessage>& messages);
    // Shown after the last message (the rating row on narrow screens); the view takes it.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }

    // Same author, both timed, same local day and less than ten minutes apart.
    static bool together(const SupportMessage& a, const SupportMessage& b);
    static bool sameDay(const std::optional<QDateTime>& a, const QDateTime& b);
    // "Today", "Yesterday", "Mar 7", or "Mar 7, 2024" in another year; `now` from the clock.
    static QString day(const QDateTime& time, const QDateTime& now);
    // The name a save dialog proposes for an attachment the service named: a plain base name any
    // file system we save to takes as it stands, else "attachment".
    static QString plainFileName(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString ticketId_;
    QWidget* column_;
    QVBoxLayout* items_;
    QList<SupportMessage> messages_;
    QHash<QString, QPointer<SupportBubble>> bubbles_;   // kept across rebuilds, so pictures keep their frame
    QList<QPointer<SupportBubble>> leftOver_;   // bubbles of repeated ids, replaced next time
    QList<QPointer<QWidget>> separators_;
    QPointer<QWidget> trailing_;
};
