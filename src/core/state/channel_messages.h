#pragma once

#include "records/message.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orvell {

// The loaded history of one channel, thread or conversation, with its paging state and the
// short-lived marks the message list draws. Every change goes through a method that bumps the
// revision and reports what changed, so that a list over it moves only the rows that did.
// Row numbers in the reports are positions in messages() right after that one change.
class ChannelMessages : public QObject {
    Q_OBJECT

public:
    explicit ChannelMessages(QObject *parent = nullptr);

    const QList<Message> &messages() const { return m_messages; } // ascending by id, unique
    qsizetype size() const { return m_messages.size(); }
    bool hasMore() const { return m_hasMore; } // older history may exist on the service
    bool loading() const { return m_loading; } // an older page is being fetched
    bool loaded() const { return m_loaded; }   // at least one page fetch has completed
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> newAfterId() const { return m_newAfterId; } // larger ids count as new
    int openSerial() const { return m_openSerial; }
    const QSet<qint64> &removing() const { return m_removing; } // playing the removal animation
    const std::map<qint64, qint64> &flashUntil() const { return m_flashUntil; } // id -> ms epoch
    // Bumped by every change, so that a reader can tell whether anything moved since it looked.
    quint64 revision() const { return m_revision; }

    const Message *byId(qint64 id) const;
    // The row of the message, or -1.
    qsizetype indexOf(qint64 id) const;
    std::optional<qint64> newestId() const;
    std::optional<qint64> oldestId() const;

    // Replaces the entry with the same id in place, or adds the message at its place by id.
    void upsert(Message message);
    // A page (in any order) merged by id: one pass over the history, not a sort per message.
    void upsertAll(QList<Message> page);
    // Replaces a loaded message; false (and nothing changes) when it is not loaded.
    bool replace(Message message);
    // Changes one loaded message in place; false when it is not loaded.
    bool change(qint64 id, const std::function<void(Message &)> &edit);
    // Removes the message and its marks; false when there was none.
    bool remove(qint64 id);
    // Removes every message the predicate picks; the number removed.
    qsizetype removeWhere(const std::function<bool(const Message &)> &doomed);
    // Starts over with these messages (in any order) and no marks.
    void reset(QList<Message> page = {});

    void setLoading(bool loading);
    void setHasMore(bool hasMore);
    void setLoaded(bool loaded);
    void setError(std::optional<QString> error);
    void setNewAfterId(std::optional<qint64> id);
    void bumpOpenSerial();

    void setRemoving(qint64 id, bool removing);
    void setFlash(qint64 id, qint64 until);
    // Clears the mark only when it is still the one set with `until`: a newer edit clears its
    // own mark with its own timer.
    void clearFlash(qint64 id, qint64 until);

signals:
    // Rows first..last were added.
    void inserted(qsizetype first, qsizetype last);
    // Rows first..last changed in place.
    void updated(qsizetype first, qsizetype last);
    // Rows first..last were taken out.
    void removed(qsizetype first, qsizetype last);
    // Everything may have changed.
    void wasReset();
    // hasMore, loading, loaded or error changed.
    void pagingChanged();
    // The removal or flash mark of this message changed.
    void marksChanged(qint64 messageId);
    // The new-messages mark or the opening serial changed.
    void openingChanged();

private:
    qsizetype lowerBound(qint64 id) const;
    void bump() { ++m_revision; }

    QList<Message> m_messages;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_newAfterId;
    int m_openSerial = 0;
    QSet<qint64> m_removing;
    std::map<qint64, qint64> m_flashUntil;
    quint64 m_revision = 0;
};

using ChannelMessagesPtr = std::shared_ptr<ChannelMessages>;

} // namespace orvell
