#pragma once

// Threads' texts: the name proposed for a thread started from a message, the count and age
// words of the popover and the chip.

#include "records/channel.h"
#include "records/guild.h"
#include "records/message.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace orvell::threads {

// A proposed name holds at most this many characters (code points) before the ellipsis.
inline constexpr int kNameLength = 40;

// The content without markup and mentions, custom emoji as ":name:", white space collapsed;
// cut to kNameLength characters plus "…" when longer. The cut counts code points, so an
// emoji is never split in half.
QString suggestThreadName(const QString &content);
// Empty without a message.
QString suggestThreadName(const Message *message);

// "1 сообщение", "3 сообщения", "11 сообщений".
QString messagesWord(int n);
// How long ago: "только что", "5 мин назад", "3 ч назад", "2 дн назад", or the date from 30
// days on; empty without a time.
QString ago(const std::optional<QDateTime> &time, const QDateTime &now);
// The popover row's second line.
QString threadDetail(const Channel &thread, const QDateTime &now);
// The chip's count: the messages, or that there are none yet.
QString chipCount(int messageCount);

QString deleteQuestion(const QString &name);
// The create dialog's subtitle for a thread started from a message by `author`.
QString fromMessageSubtitle(const QString &author);

} // namespace orvell::threads

namespace orvell {

// The rules above for QML, as the singleton "ThreadRules".
class ThreadRules : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE static QString suggestThreadName(const QString &content)
    {
        return threads::suggestThreadName(content);
    }
    Q_INVOKABLE static QString messagesWord(int n) { return threads::messagesWord(n); }
    Q_INVOKABLE static QString deleteQuestion(const QString &name)
    {
        return threads::deleteQuestion(name);
    }
    Q_INVOKABLE static QString fromMessageSubtitle(const QString &author)
    {
        return threads::fromMessageSubtitle(author);
    }
};

} // namespace orvell
