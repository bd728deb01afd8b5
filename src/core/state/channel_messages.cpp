#include "state/channel_messages.h"

#include <algorithm>

namespace orvell {

namespace {

bool byIdLess(const Message &a, const Message &b)
{
    return a.id < b.id;
}

} // namespace

ChannelMessages::ChannelMessages(QObject *parent)
    : QObject(parent)
{}

qsizetype ChannelMessages::lowerBound(qint64 id) const
{
    // The list is kept ascending, so a halving search finds any id.
    const auto at =
        std::lower_bound(m_messages.begin(), m_messages.end(), id,
                         [](const Message &message, qint64 key) { return message.id < key; });
    return at - m_messages.begin();
}

qsizetype ChannelMessages::indexOf(qint64 id) const
{
    const qsizetype at = lowerBound(id);
    return at < m_messages.size() && m_messages.at(at).id == id ? at : -1;
}

const Message *ChannelMessages::byId(qint64 id) const
{
    const qsizetype at = indexOf(id);
    return at < 0 ? nullptr : &m_messages.at(at);
}

std::optional<qint64> ChannelMessages::newestId() const
{
    if (m_messages.isEmpty())
        return std::nullopt;
    return m_messages.constLast().id;
}

std::optional<qint64> ChannelMessages::oldestId() const
{
    if (m_messages.isEmpty())
        return std::nullopt;
    return m_messages.constFirst().id;
}

void ChannelMessages::upsert(Message message)
{
    // New messages nearly always arrive at the end; an older one goes to its place at once
    // instead of re-sorting the whole list.
    const qsizetype at = m_messages.isEmpty() || m_messages.constLast().id < message.id
                             ? m_messages.size()
                             : lowerBound(message.id);
    bump();
    if (at < m_messages.size() && m_messages.at(at).id == message.id) {
        m_messages[at] = std::move(message);
        emit updated(at, at);
        return;
    }
    m_messages.insert(at, std::move(message));
    emit inserted(at, at);
}

void ChannelMessages::upsertAll(QList<Message> page)
{
    if (page.isEmpty())
        return;
    std::stable_sort(page.begin(), page.end(), byIdLess);
    // The same id twice in one page: the later copy wins, as one upsert after the other would.
    QList<Message> incoming;
    incoming.reserve(page.size());
    for (Message &message : page) {
        if (!incoming.isEmpty() && incoming.constLast().id == message.id)
            incoming.last() = std::move(message);
        else
            incoming.append(std::move(message));
    }
    // The common cases: an older page before everything loaded, or newer messages after it.
    // They go in at their end without moving the loaded ones.
    if (!m_messages.isEmpty() && incoming.constLast().id < m_messages.constFirst().id) {
        const qsizetype count = incoming.size();
        m_messages.insert(0, count, Message{});
        std::move(incoming.begin(), incoming.end(), m_messages.begin());
        bump();
        emit inserted(0, count - 1);
        return;
    }
    if (m_messages.isEmpty() || incoming.constFirst().id > m_messages.constLast().id) {
        const qsizetype first = m_messages.size();
        m_messages.append(std::move(incoming));
        bump();
        emit inserted(first, m_messages.size() - 1);
        return;
    }
    // Runs of rows, as positions in the merged list: new ones and replaced ones.
    struct Run {
        qsizetype first;
        qsizetype last;
    };
    QList<Run> added;
    QList<Run> replaced;
    const auto note = [](QList<Run> &runs, qsizetype row) {
        if (!runs.isEmpty() && runs.last().last + 1 == row)
            runs.last().last = row;
        else
            runs.append({row, row});
    };
    QList<Message> merged;
    merged.reserve(m_messages.size() + incoming.size());
    auto old = m_messages.begin();
    for (Message &message : incoming) {
        while (old != m_messages.end() && old->id < message.id)
            merged.append(std::move(*old++));
        if (old != m_messages.end() && old->id == message.id) {
            ++old;
            note(replaced, merged.size());
        } else {
            note(added, merged.size());
        }
        merged.append(std::move(message));
    }
    while (old != m_messages.end())
        merged.append(std::move(*old++));
    bump();
    if (added.isEmpty()) {
        m_messages = std::move(merged);
        for (const Run &run : std::as_const(replaced))
            emit updated(run.first, run.last);
        return;
    }
    // Listeners see each added run as its own insertion, in ascending order, so that every
    // report's rows are right for the list as it is at that moment; the list itself changes
    // once, then the reports follow.
    m_messages = std::move(merged);
    for (const Run &run : std::as_const(added))
        emit inserted(run.first, run.last);
    for (const Run &run : std::as_const(replaced))
        emit updated(run.first, run.last);
}

bool ChannelMessages::replace(Message message)
{
    const qsizetype at = indexOf(message.id);
    if (at < 0)
        return false;
    bump();
    m_messages[at] = std::move(message);
    emit updated(at, at);
    return true;
}

bool ChannelMessages::change(qint64 id, const std::function<void(Message &)> &edit)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    bump();
    edit(m_messages[at]);
    emit updated(at, at);
    return true;
}

bool ChannelMessages::remove(qint64 id)
{
    const qsizetype at = indexOf(id);
    m_removing.remove(id);
    m_flashUntil.erase(id);
    if (at < 0)
        return false;
    bump();
    m_messages.removeAt(at);
    emit removed(at, at);
    return true;
}

qsizetype ChannelMessages::removeWhere(const std::function<bool(const Message &)> &doomed)
{
    qsizetype count = 0;
    // From the end, so that each report's rows are right when it is sent.
    for (qsizetype row = m_messages.size() - 1; row >= 0;) {
        if (!doomed(m_messages.at(row))) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && doomed(m_messages.at(first - 1)))
            --first;
        for (qsizetype i = first; i <= row; ++i) {
            m_removing.remove(m_messages.at(i).id);
            m_flashUntil.erase(m_messages.at(i).id);
        }
        bump();
        m_messages.remove(first, row - first + 1);
        emit removed(first, row);
        count += row - first + 1;
        row = first - 1;
    }
    return count;
}

void ChannelMessages::reset(QList<Message> page)
{
    bump();
    m_messages.clear();
    m_removing.clear();
    m_flashUntil.clear();
    if (!page.isEmpty()) {
        // Through the merge, so that order and uniqueness hold whatever the page looks like;
        // its reports are swallowed by the reset that follows.
        const QSignalBlocker quiet(this);
        upsertAll(std::move(page));
    }
    emit wasReset();
}

void ChannelMessages::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    bump();
    m_loading = loading;
    emit pagingChanged();
}

void ChannelMessages::setHasMore(bool hasMore)
{
    if (m_hasMore == hasMore)
        return;
    bump();
    m_hasMore = hasMore;
    emit pagingChanged();
}

void ChannelMessages::setLoaded(bool loaded)
{
    if (m_loaded == loaded)
        return;
    bump();
    m_loaded = loaded;
    emit pagingChanged();
}

void ChannelMessages::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    bump();
    m_error = std::move(error);
    emit pagingChanged();
}

void ChannelMessages::setNewAfterId(std::optional<qint64> id)
{
    if (m_newAfterId == id)
        return;
    bump();
    m_newAfterId = id;
    emit openingChanged();
}

void ChannelMessages::bumpOpenSerial()
{
    bump();
    ++m_openSerial;
    emit openingChanged();
}

void ChannelMessages::setRemoving(qint64 id, bool removing)
{
    if (m_removing.contains(id) == removing)
        return;
    bump();
    if (removing)
        m_removing.insert(id);
    else
        m_removing.remove(id);
    emit marksChanged(id);
}

void ChannelMessages::setFlash(qint64 id, qint64 until)
{
    bump();
    m_flashUntil[id] = until;
    emit marksChanged(id);
}

void ChannelMessages::clearFlash(qint64 id, qint64 until)
{
    const auto it = m_flashUntil.find(id);
    if (it == m_flashUntil.end() || it->second != until)
        return;
    bump();
    m_flashUntil.erase(it);
    emit marksChanged(id);
}

} // namespace orvell
