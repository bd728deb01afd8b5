/*
 * Fetches the earlier versions of one message and lists them as rows, with its current text last.
 * The setters may run in any order, since each change calls start, which waits until state,
 * channel and message are all set. Every start takes a new generation number, and a load whose
 * number is no longer the latest drops its result. loaded() is emitted both when a load begins and
 * when its outcome is in.
 */
#include "edit_history.h"

#include "api/api_exception.h"
#include "chat_format.h"
#include "chat_pane.h"
#include "state/app_state.h"
#include "state/session_guard.h"

#include <array>

namespace orvell {

std::span<const RowRole<EditBlockRow>> EditBlockRow::roles()
{
    // Static because the returned span only points at the array, which must outlive the call.
    static const std::array<RowRole<EditBlockRow>, 4> list{{
        {"label", rowField<&EditBlockRow::label>},
        {"stamp", rowField<&EditBlockRow::stamp>},
        {"content", rowField<&EditBlockRow::content>},
        {"current", rowField<&EditBlockRow::current>},
    }};
    return list;
}

// Expects the edits oldest first, since the first is labelled as the original. Two edits give
// "Исходная версия", "Версия 2" and "Сейчас" with keys 0, 1 and 2; no edits give the last row
// alone.
QList<EditBlockRow> editHistoryBlocks(const QList<MessageEdit> &edits, const QString &current,
                                      const QDateTime &currentAt, const QDateTime &now,
                                      const QTimeZone &zone)
{
    QList<EditBlockRow> blocks;
    blocks.reserve(edits.size() + 1);
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const QString label =
            i == 0 ? QStringLiteral("Исходная версия") : QStringLiteral("Версия %1").arg(i + 1);
        blocks.append({i, label, chatformat::stamp(edits.at(i).createdAt, now, zone),
                       edits.at(i).content, false});
    }
    blocks.append({edits.size(), QStringLiteral("Сейчас"),
                   currentAt.isValid() ? chatformat::stamp(currentAt, now, zone) : QString(),
                   current, true});
    return blocks;
}

EditHistoryView::EditHistoryView(QObject *parent)
    : QObject(parent)
{}

void EditHistoryView::setState(AppState *state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
    start();
}

void EditHistoryView::setChannelIdValue(double id)
{
    const auto channelId = static_cast<qint64>(id);
    if (m_channelId == channelId)
        return;
    m_channelId = channelId;
    emit messageChanged();
    start();
}

void EditHistoryView::setMessageIdValue(double id)
{
    const auto messageId = static_cast<qint64>(id);
    if (m_messageId == messageId)
        return;
    m_messageId = messageId;
    emit messageChanged();
    start();
}

double EditHistoryView::guildIdValue() const
{
    const ChannelPtr channel = channelOf(m_state, m_channelId);
    return channel ? static_cast<double>(channel->guildId) : 0;
}

void EditHistoryView::start()
{
    if (!m_state || !m_channelId || !m_messageId)
        return;
    // Changing the channel and then the message starts two loads, the first with a mixed pair of
    // ids; the higher number makes that one's answer void.
    load(++m_generation);
}

QCoro::Task<void> EditHistoryView::load(quint64 generation)
{
    // The view may be destroyed during the wait, so members are read afterwards only once this
    // pointer has been checked. The ids are copied now because the setters can change them
    // meanwhile.
    QPointer<EditHistoryView> self(this);
    AppState *state = m_state;
    const SessionGuard<AppState> guard(state);
    const qint64 messageId = m_messageId;
    const qint64 channelId = m_channelId;
    m_loading = true;
    m_error.clear();
    emit loaded();

    QList<MessageEdit> edits;
    QString error;
    try {
        edits = co_await ModerationApi(state->api()).edits(messageId);
    } catch (const ApiException &e) {
        error = e.message();
    }
    // A dialog closed, a sign-out or a newer load in between: nothing here is wanted.
    if (!self || guard.stale() || generation != m_generation)
        co_return;

    m_loading = false;
    m_error = error;
    // After an error the rows and m_noEarlier keep their previous values; only m_error tells of
    // the failure.
    if (error.isEmpty()) {
        m_noEarlier = edits.isEmpty();
        const ChannelMessagesPtr history = state->historyOf(channelId);
        // Looked up after the wait, so the last row shows the text as it is now. A message not in
        // the loaded history gives an empty text without a stamp.
        const Message *message = history ? history->byId(messageId) : nullptr;
        const QString current = message ? message->content : QString();
        // A message that was never edited is stamped with its creation time.
        const QDateTime at = message ? message->editedAt.value_or(message->createdAt) : QDateTime();
        m_blocks.setRows(editHistoryBlocks(edits, current, at, QDateTime::currentDateTimeUtc(),
                                           QTimeZone::systemTimeZone()));
    }
    emit loaded();
}

} // namespace orvell
