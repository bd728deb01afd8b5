/*
 * Keeps two views of direct calls in step with the store and the voice session. The incoming-call
 * view reads the ringing conversation again on every store report, publishes what changed and
 * passes the id on to its ring. The call panel builds a row for each known participant and derives
 * its button and visibility flags from the rows, the conversation id and the voice view. Those
 * flags are compared as one snapshot, so whichever source reports, QML hears of them only when one
 * differs.
 */
#include "call_views.h"

#include "detach.h"
#include "social_lists.h"

namespace orvell {

namespace {

// Gives 0 when the store has no own user, an id that callerOf() then compares without finding
// anybody to skip.
qint64 myIdIn(const AppState &state)
{
    return state.me() ? state.me()->id : 0;
}

} // namespace

std::optional<User> callerOf(const AppState &state, const Channel &conversation)
{
    const qint64 myId = myIdIn(state);
    for (const auto &[userId, voiceState] : conversation.voiceStates) {
        if (userId == myId)
            continue;
        bool found = false;
        User user = state.userById(userId, &found);
        // A user the store does not know is passed over rather than ending the search, so a later
        // participant can still be shown as the caller.
        if (found)
            return user;
    }
    return std::nullopt;
}

// Incoming call ---------------------------------------------------------------------------------

IncomingCallView::IncomingCallView(QObject *parent)
    : QObject(parent)
    , m_ownPlayer(std::make_unique<DesktopRingPlayer>())
    , m_ownTimer(std::make_unique<QtRingTimer>())
    , m_ring(std::make_unique<CallRing>(*m_ownPlayer, *m_ownTimer))
{}

// The own player and timer stay null here; the ring holds references to the ones given.
IncomingCallView::IncomingCallView(RingPlayer &player, RingTimer &timer, QObject *parent)
    : QObject(parent)
    , m_ring(std::make_unique<CallRing>(player, timer))
{}

// Members are destroyed in reverse order of declaration: m_ring goes first, and its destructor
// stops a timer that must still exist.
IncomingCallView::~IncomingCallView() = default;

void IncomingCallView::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    // Otherwise the previous store's reports would go on refreshing this view.
    QObject::disconnect(m_connection);
    m_state = state;
    if (state) {
        // The ringing conversation is a few fields of the store: reading them again on every
        // report costs less than telling which reports could touch them.
        m_connection = connect(state, &AppState::recordsChanged, this, [this] { refresh(); });
    }
    refresh();
    emit appStateChanged();
}

void IncomingCallView::setVoice(VoiceView *voice)
{
    if (voice == m_voice)
        return;
    m_voice = voice;
    emit voiceChanged();
}

// Everything is read into locals first, so the card's fields change together under one signal. A
// ringing id whose conversation is not in the store leaves id at 0, which hides the card and ends
// the ring.
void IncomingCallView::refresh()
{
    qint64 id = 0;
    QString title;
    QVariantMap caller;
    if (m_state) {
        if (const std::optional<qint64> ringing = m_state->incomingCall()) {
            if (const ChannelPtr conversation = m_state->dmById(*ringing)) {
                id = conversation->id;
                title = conversation->dmTitle(myIdIn(*m_state));
                if (const std::optional<User> user = callerOf(*m_state, *conversation))
                    caller = avatarUser(*user);
            }
        }
    }
    if (id != m_conversationId || title != m_title || caller != m_caller) {
        m_conversationId = id;
        m_title = title;
        m_caller = caller;
        emit changed();
    }
    // Called even when the card is unchanged: the ring ignores an id it already rings for, so it
    // is not restarted by each report.
    m_ring->sync(id ? std::optional<qint64>(id) : std::nullopt);
}

void IncomingCallView::decline()
{
    if (m_state && m_conversationId)
        m_state->declineCall(m_conversationId);
}

void IncomingCallView::answer()
{
    if (!m_state || !m_conversationId)
        return;
    // Copied first: should selecting the conversation make the store report, refresh() could reset
    // m_conversationId before the call is joined.
    const qint64 id = m_conversationId;
    m_state->selectDM(id);
    if (m_voice)
        m_voice->join(id);
}

// Call panel ------------------------------------------------------------------------------------

std::span<const RowRole<CallParticipantRow>> CallParticipantRow::roles()
{
    static constexpr RowRole<CallParticipantRow> table[]{
        {"userId", rowField<&CallParticipantRow::key>},
        {"displayName", rowField<&CallParticipantRow::displayName>},
        {"user", rowField<&CallParticipantRow::user>},
        {"muted", rowField<&CallParticipantRow::muted>}};
    return table;
}

CallPanelModel::CallPanelModel(QObject *parent)
    : KeyedListModel(parent)
{
    // The shown flag depends on the number of rows, so a change of the count has to reach the
    // snapshot too.
    connect(this, &KeyedListBase::countChanged, this, &CallPanelModel::announce);
}

void CallPanelModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
    announce();
}

void CallPanelModel::setVoice(VoiceView *voice)
{
    if (voice == m_voice)
        return;
    QObject::disconnect(m_voiceConnection);
    m_voice = voice;
    if (voice)
        m_voiceConnection = connect(voice, &VoiceView::changed, this, &CallPanelModel::announce);
    emit voiceChanged();
    announce();
}

void CallPanelModel::setConversationId(qint64 id)
{
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    // The rows belong to the old conversation until this has run; the announcement below follows
    // it because shown looks at both the rows and the id.
    countedRebuild();
    emit conversationIdChanged();
    announce();
}

bool CallPanelModel::inCall() const
{
    // A guild id of 0 marks a direct call. The test for a nonzero conversation keeps a panel
    // without one from matching a voice view whose channel id is also 0.
    return m_conversationId != 0 && m_voice && m_voice->guildId() == 0 &&
           m_voice->channelId() == m_conversationId;
}

bool CallPanelModel::showStage() const
{
    if (!inCall())
        return false;
    const VoiceController *controller = m_voice->controller();
    return controller && controller->anyVideo();
}

bool CallPanelModel::micOff() const
{
    // Deafening counts as a closed microphone: with muted false and deafened true this is still
    // true.
    return m_voice && (m_voice->muted() || m_voice->deafened());
}

bool CallPanelModel::deafened() const
{
    return m_voice && m_voice->deafened();
}

bool CallPanelModel::cameraOn() const
{
    const VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    return controller && controller->cameraOn();
}

CallPanelModel::Session CallPanelModel::session() const
{
    return {inCall(), shown(), showStage(), micOff(), deafened(), cameraOn()};
}

void CallPanelModel::announce()
{
    const Session now = session();
    if (now == m_announced)
        return;
    // Stored before the signal, so that a slot which leads back here compares with the new values
    // and does not announce them twice.
    m_announced = now;
    emit sessionChanged();
}

void CallPanelModel::join()
{
    if (m_voice && m_conversationId)
        m_voice->join(m_conversationId);
}

PendingCall *CallPanelModel::leave()
{
    // The caller gets a call object in this case too, one that has already failed with a text to
    // show.
    if (!m_voice)
        return PendingCall::failed(this, QStringLiteral("Нет голосового подключения"));
    return m_voice->leave();
}

void CallPanelModel::toggleMute()
{
    if (m_voice)
        m_voice->toggleMute();
}

void CallPanelModel::toggleDeafen()
{
    if (m_voice)
        m_voice->toggleDeafen();
}

void CallPanelModel::toggleCamera()
{
    if (VoiceController *controller = m_voice ? m_voice->controller() : nullptr)
        detach(controller->toggleCamera(), "toggle camera");
}

bool CallPanelModel::note(const StoreChanges &changes)
{
    // These changes can alter who takes part or which conversation is meant, so the rows are made
    // anew. Otherwise only changed users matter, and keepShown() decides whether they concern this
    // list.
    if (changes.all || changes.conversationList || changes.session ||
        changes.voice.contains(m_conversationId) || changes.channels.contains(m_conversationId)) {
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.users);
}

void CallPanelModel::update(const IdSet &)
{
    // A participant's name or picture: the rows are few, so they are made again.
    rebuild();
}

void CallPanelModel::rebuild()
{
    QList<CallParticipantRow> rows;
    const AppState *store = state();
    const ChannelPtr conversation =
        store && m_conversationId ? store->dmById(m_conversationId) : nullptr;
    if (conversation) {
        // The rows follow the order of the voice states. A participant unknown to the store gets
        // no row: with three voice states and one unknown user the count is 2.
        for (const auto &[userId, voiceState] : conversation->voiceStates) {
            bool found = false;
            const User user = store->userById(userId, &found);
            if (!found)
                continue;
            rows.append({userId, user.displayName, avatarUser(user), voiceState.muted});
        }
    }
    setRows(std::move(rows));
    // The count may be unchanged and report nothing, so the snapshot is checked here as well; a
    // repeated check emits nothing.
    announce();
}

} // namespace orvell
