/*
 * Turns the running voice session into what the stage shows: StageModel lays out video tiles, and
 * VoiceSession supplies the header, status and control buttons. In StageModel, refresh() takes the
 * controller's tiles, relayout() makes rows and wanted qualities from them, and reattach() moves
 * video sinks to the current tracks; a size or focus change needs only relayout(). Qualities go to
 * the controller later, from a timer. VoiceSession gathers its values into a snapshot and signals
 * only when that differs from the last one.
 */
#include "stage_model.h"

#include "detach.h"
#include "state/app_state.h"

#include <QVideoSink>

namespace orvell {

std::span<const RowRole<StageRow>> StageRow::roles()
{
    static constexpr RowRole<StageRow> table[]{
        {"tileKey", rowField<&StageRow::tileKey>},   {"userId", rowField<&StageRow::userId>},
        {"label", rowField<&StageRow::label>},       {"user", rowField<&StageRow::user>},
        {"screen", rowField<&StageRow::screen>},     {"local", rowField<&StageRow::local>},
        {"speaking", rowField<&StageRow::speaking>}, {"muted", rowField<&StageRow::muted>},
        {"quality", rowField<&StageRow::quality>},   {"hasVideo", rowField<&StageRow::hasVideo>},
        {"big", rowField<&StageRow::big>},           {"inStrip", rowField<&StageRow::inStrip>},
        {"tileX", rowField<&StageRow::x>},           {"tileY", rowField<&StageRow::y>},
        {"tileWidth", rowField<&StageRow::width>},   {"tileHeight", rowField<&StageRow::height>}};
    return table;
}

namespace {

// The voice states of the session's place: the guild's for a guild channel, the
// conversation's for a call.
const std::map<qint64, VoiceState> *voiceStatesOf(const AppState &state, const Channel &channel)
{
    // The two kinds of place live in different parts of the store, so a call is looked up by
    // channel id and a guild channel by its guild. The result points into the store's own record
    // and is meant for use at once, not for keeping.
    if (channel.isDM()) {
        const ChannelPtr conversation = state.dmById(channel.id);
        return conversation ? &conversation->voiceStates : nullptr;
    }
    const GuildPtr guild = state.guildById(channel.guildId);
    return guild ? &guild->voiceStates : nullptr;
}

} // namespace

StageModel::StageModel(QObject *parent)
    : HandedListModel<StageRow>(parent)
{
    // After the frame that shows the layout, and never once the stage is gone (the timer
    // dies with it).
    m_pushTimer.setSingleShot(true);
    // Fires once control is back in the event loop. Starting it again before then only restarts
    // it, so several layout changes in one turn end in one push.
    m_pushTimer.setInterval(0);
    connect(&m_pushTimer, &QTimer::timeout, this, &StageModel::pushQualities);
}

StageModel::~StageModel()
{
    // A track may be held elsewhere and outlive the stage, so it has to let go of the sinks here.
    // Sinks already destroyed have turned null and are skipped.
    for (const Attached &entry : std::as_const(m_attached)) {
        if (entry.track && entry.sink)
            entry.track->detach(qobject_cast<QVideoSink *>(entry.sink.data()));
    }
}

VoiceController *StageModel::controller() const
{
    return m_voice ? m_voice->controller() : nullptr;
}

void StageModel::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    // Cut first, so changes in the old view no longer refresh this stage.
    disconnect(m_voiceConnection);
    m_voice = voice;
    if (voice)
        m_voiceConnection = connect(voice, &VoiceView::changed, this, &StageModel::refresh);
    emit voiceChanged();
    refresh();
}

void StageModel::setAppState(AppState *state)
{
    // The parameter hides the method of the same name, hence the explicit this.
    if (this->state() == state)
        return;
    disconnect(m_stateConnection);
    setState(state);
    if (state) {
        m_stateConnection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                const VoiceController *voice = controller();
                if (!voice || !voice->channel())
                    return;
                const Channel &channel = *voice->channel();
                // Voice and member changes are matched by place: the conversation's own id for a
                // call, the guild's id for a guild channel.
                const qint64 place = channel.isDM() ? channel.id : channel.guildId;
                bool touched =
                    changes.all || changes.voice.contains(place) || changes.members.contains(place);
                // A changed user matters only with a tile on the stage, since names and avatars
                // are copied into the rows. Other user changes cause no layout work.
                for (const VoiceTile &tile : std::as_const(m_tiles))
                    touched = touched || changes.users.contains(tile.userId);
                if (touched)
                    refresh();
            });
    }
    emit appStateChanged();
    refresh();
}

void StageModel::setWidth(double width)
{
    // qFuzzyCompare is unreliable when one side is zero, and a size of 0 is normal before the
    // first layout; adding 1 to both sides keeps the comparison meaningful.
    if (qFuzzyCompare(m_width + 1, width + 1))
        return;
    m_width = width;
    relayout();
}

void StageModel::setHeight(double height)
{
    if (qFuzzyCompare(m_height + 1, height + 1))
        return;
    m_height = height;
    relayout();
}

void StageModel::setDevicePixelRatio(double ratio)
{
    // No shift by 1 is needed here, because a ratio of zero or less has already been turned away.
    if (ratio <= 0 || qFuzzyCompare(m_dpr, ratio))
        return;
    m_dpr = ratio;
    relayout();
}

void StageModel::setFocusedKey(const QString &key)
{
    if (m_focusedKey == key)
        return;
    // The key is stored even when no tile has it. relayout() then shows the grid, and the focus
    // takes hold once such a tile appears.
    m_focusedKey = key;
    emit focusedKeyChanged();
    relayout();
}

bool StageModel::active() const
{
    const VoiceController *voice = controller();
    return voice && voice->channel().has_value();
}

void StageModel::tap(const QString &tileKey)
{
    // Tapping the big tile returns to the grid; tapping another one moves the focus straight to
    // it.
    setFocusedKey(m_focusMode && tileKey == m_focusedKey ? QString() : tileKey);
}

qint64 StageModel::keyOf(const QString &tileKey)
{
    const auto found = m_keys.constFind(tileKey);
    if (found != m_keys.cend())
        return *found;
    // A key, once given, stays with its tile: nothing here removes it, so a tile that leaves and
    // comes back has the same number and the list's diff can recognise it.
    const qint64 key = ++m_nextKey;
    m_keys.insert(tileKey, key);
    return key;
}

void StageModel::refresh()
{
    const VoiceController *voice = controller();
    // With no controller or no channel the tiles are emptied, which clears the rows below and
    // takes the sinks off their tracks.
    m_tiles = voice && voice->channel() ? voice->tiles() : QList<VoiceTile>{};
    relayout();
    reattach();
}

// Rebuilds the rows from m_tiles, the area's size and the focus, without asking the controller for
// new tiles. Names, speaking and muted marks are read afresh each time, so a change in them also
// comes through here.
void StageModel::relayout()
{
    const VoiceController *voice = controller();
    const AppState *store = state();
    const std::map<qint64, VoiceState> *states =
        voice && voice->channel() && store ? voiceStatesOf(*store, *voice->channel()) : nullptr;

    // Stays -1 when no key is set or its tile is gone, and that alone decides between grid and
    // focus layout.
    int focused = -1;
    for (int i = 0; i < m_tiles.size() && !m_focusedKey.isEmpty(); ++i) {
        if (m_tiles.at(i).key() == m_focusedKey)
            focused = i;
    }
    const int count = static_cast<int>(m_tiles.size());
    const bool focusMode = focused >= 0;
    const QList<QRectF> grid =
        focusMode ? QList<QRectF>{} : stage::gridBoxes(count, m_width, m_height);
    // One tile is big and the rest share the strip, hence count - 1. The unused layout stays
    // empty.
    const stage::Focus focus =
        focusMode ? stage::focusBoxes(count - 1, m_width, m_height) : stage::Focus{};

    QList<StageRow> rows;
    rows.reserve(count);
    QMap<QString, media::VideoQuality> qualities;
    int stripIndex = 0;
    for (int i = 0; i < count; ++i) {
        const VoiceTile &tile = m_tiles.at(i);
        StageRow row;
        row.tileKey = tile.key();
        row.key = keyOf(row.tileKey);
        row.userId = tile.userId;
        bool found = false;
        // For a user the store doesn't know, the label is built without a name and row.user stays
        // an empty map.
        const User user = store ? store->userById(tile.userId, &found) : User{};
        row.label =
            stage::tileLabel(tile.isScreen, found ? std::optional(user.displayName) : std::nullopt);
        if (found) {
            row.user = {{QStringLiteral("displayName"), user.displayName},
                        {QStringLiteral("avatarColor"), user.avatarColor},
                        {QStringLiteral("avatarId"), user.avatarId.value_or(QString())}};
        }
        row.screen = tile.isScreen;
        row.local = tile.isLocal;
        // A shared screen neither speaks nor is muted; those marks belong to the same user's
        // camera tile.
        row.speaking = !tile.isScreen && voice && voice->isSpeaking(tile.userId);
        if (!tile.isScreen && states) {
            const auto at = states->find(tile.userId);
            row.muted = at != states->end() && at->second.muted;
        }
        row.quality = stage::qualityName(tile.quality);
        row.hasVideo = tile.track != nullptr;
        QRectF box;
        if (focusMode) {
            row.big = i == focused;
            row.inStrip = !row.big;
            // The strip index moves only on strip tiles. With four tiles and the second one
            // focused, tiles 0, 2 and 3 take strip boxes 0, 1 and 2. value() gives an empty box if
            // the strip has fewer.
            box = row.big ? focus.big : focus.strip.value(stripIndex++);
            qualities.insert(row.tileKey,
                             row.big ? media::VideoQuality::high : media::VideoQuality::low);
        } else {
            box = grid.value(i);
            // In the grid the quality follows the height the tile is shown at together with the
            // screen's pixel ratio, so resizing the area can change what is asked for.
            qualities.insert(row.tileKey, stage::gridQuality(box.height(), m_dpr));
        }
        row.x = box.x();
        row.y = box.y();
        row.width = box.width();
        row.height = box.height();
        rows.append(row);
    }
    setRows(rows);

    // Stored before layoutChanged goes out, so its listeners read the new focus mode and strip
    // width together with the new rows.
    m_focusMode = focusMode;
    m_stripWidth = focus.stripWidth;
    m_qualities = qualities;
    emit layoutChanged();
    // An area not laid out yet would ask for the lowest layer everywhere.
    if (m_width > 0 && m_height > 0 && pushDue())
        m_pushTimer.start();
}

bool StageModel::pushDue() const
{
    const VoiceController *voice = controller();
    // A push is due the first time, when the wanted qualities differ from those last sent, or when
    // the controller's generation has moved on and the same qualities must be sent again.
    return voice &&
           (!m_pushedOnce || m_qualities != m_pushed || m_pushedGeneration != voice->generation());
}

void StageModel::pushQualities()
{
    VoiceController *voice = controller();
    // Asked again because things may have changed since the timer started: the voice may be gone,
    // or the layout may be back to what was already sent.
    if (!voice || !pushDue())
        return;
    // Noted before the call, so a relayout set off from inside setTileQualities() finds nothing
    // due and doesn't push again.
    m_pushed = m_qualities;
    m_pushedOnce = true;
    m_pushedGeneration = voice->generation();
    ++m_pushes;
    voice->setTileQualities(m_pushed);
}

void StageModel::attachVideo(const QString &tileKey, QObject *sink)
{
    auto *videoSink = qobject_cast<QVideoSink *>(sink);
    if (!videoSink)
        return;
    // A sink shows one tile at a time. Removing its earlier entry first keeps it from staying on
    // the old track as well.
    detachVideo(sink);
    media::VideoTrackPtr track;
    for (const VoiceTile &tile : std::as_const(m_tiles)) {
        if (tile.key() == tileKey)
            track = tile.track;
    }
    if (track)
        track->attach(videoSink);
    // Recorded even when the tile has no track yet; reattach() connects the sink when one arrives.
    m_attached.append({sink, tileKey, track});
}

void StageModel::detachVideo(QObject *sink)
{
    // Runs backwards because removeAt() shifts the later entries down.
    for (int i = static_cast<int>(m_attached.size()) - 1; i >= 0; --i) {
        const Attached &entry = m_attached.at(i);
        // Entries whose sink has been destroyed fall through too and are cleared out on the way.
        if (entry.sink && entry.sink != sink)
            continue;
        if (entry.track && entry.sink)
            entry.track->detach(qobject_cast<QVideoSink *>(entry.sink.data()));
        m_attached.removeAt(i);
    }
}

void StageModel::reattach()
{
    for (Attached &entry : m_attached) {
        auto *sink = qobject_cast<QVideoSink *>(entry.sink.data());
        if (!sink)
            continue;
        media::VideoTrackPtr track;
        for (const VoiceTile &tile : std::as_const(m_tiles)) {
            if (tile.key() == entry.tileKey)
                track = tile.track;
        }
        // An unchanged track is left alone, so a refresh that only changes a name doesn't
        // interrupt the picture.
        if (track == entry.track)
            continue;
        if (entry.track)
            entry.track->detach(sink);
        // Null when the tile is gone or has stopped its video. The entry stays, so the sink picks
        // the track up again if the tile returns.
        entry.track = track;
        if (track)
            track->attach(sink);
    }
}

// VoiceSession

VoiceSession::VoiceSession(QObject *parent)
    : QObject(parent)
{}

VoiceController *VoiceSession::controller() const
{
    return m_voice ? m_voice->controller() : nullptr;
}

void VoiceSession::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    disconnect(m_voiceConnection);
    m_voice = voice;
    if (voice)
        m_voiceConnection = connect(voice, &VoiceView::changed, this, &VoiceSession::recheck);
    emit voiceChanged();
    recheck();
}

void VoiceSession::setAppState(AppState *state)
{
    if (m_state == state)
        return;
    disconnect(m_stateConnection);
    m_state = state;
    if (state) {
        // Titles follow renames of the channel, the guild or the conversation's members.
        m_stateConnection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                const VoiceController *voice = controller();
                if (!voice || !voice->channel())
                    return;
                const Channel &channel = *voice->channel();
                // User changes aren't narrowed down to this conversation. An extra recheck() costs
                // little, as an unchanged snapshot sends no signal.
                if (changes.all || changes.session || changes.channels.contains(channel.id) ||
                    changes.guilds.contains(channel.guildId) ||
                    changes.members.contains(channel.id) || !changes.users.isEmpty())
                    recheck();
            });
    }
    emit appStateChanged();
    recheck();
}

QVariantList VoiceSession::snapshot() const
{
    // A value left out of this list could change without changed() being sent. The controls must
    // stay last, because recheck() takes them from the end.
    return {active(),   connected(),     call(),        channelId(), guildId(),
            title(),    statusText(),    statusColor(), placeText(), myQuality(),
            cameraOn(), screenSharing(), controls()};
}

void VoiceSession::recheck()
{
    QVariantList now = snapshot();
    // The VoiceView signals for many reasons; this test keeps QML from re-reading everything when
    // nothing shown here has changed.
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    // A button's place in this list is its row key: "mic" is 0 and "leave" is 5, whichever buttons
    // are present. An id missing here would get -1, and two such ids would share a key, so a new
    // button needs an entry.
    static const QStringList order{QStringLiteral("mic"),        QStringLiteral("sound"),
                                   QStringLiteral("camera"),     QStringLiteral("screen"),
                                   QStringLiteral("soundboard"), QStringLiteral("leave")};
    QList<ControlRow> rows;
    QList<ControlRow> panel;
    for (const QVariant &entry : m_shown.constLast().toList()) {
        const QVariantMap button = entry.toMap();
        const QString id = button.value(QStringLiteral("id")).toString();
        const ControlRow row{order.indexOf(id),
                             id,
                             button.value(QStringLiteral("icon")).toString(),
                             button.value(QStringLiteral("red")).toBool(),
                             button.value(QStringLiteral("active")).toBool(),
                             button.value(QStringLiteral("tooltip")).toString()};
        rows.append(row);
        // The smaller panel repeats these three from the full row, with the same keys and state.
        if (id == QLatin1String("camera") || id == QLatin1String("screen") ||
            id == QLatin1String("soundboard"))
            panel.append(row);
    }
    m_controls.setRows(rows);
    m_panelControls.setRows(panel);
    // Sent after both button lists are filled, so a listener finds them in step with the other
    // values.
    emit changed();
}

qint64 VoiceSession::myId() const
{
    // 0 stands for no store or no own user yet.
    return m_state && m_state->me() ? m_state->me()->id : 0;
}

bool VoiceSession::active() const
{
    const VoiceController *voice = controller();
    return voice && voice->channel().has_value();
}

bool VoiceSession::connected() const
{
    const VoiceController *voice = controller();
    // A channel alone isn't enough: it can be set while the phase is still another one, such as
    // connecting. active() covers both.
    return voice && voice->channel() && voice->phase() == VoicePhase::connected;
}

bool VoiceSession::call() const
{
    const VoiceController *voice = controller();
    return voice && voice->channel() && voice->channel()->isDM();
}

qint64 VoiceSession::channelId() const
{
    const VoiceController *voice = controller();
    // 0 means no session.
    return voice && voice->channel() ? voice->channel()->id : 0;
}

qint64 VoiceSession::guildId() const
{
    const VoiceController *voice = controller();
    return voice && voice->channel() ? voice->channel()->guildId : 0;
}

namespace {

// The freshest copy of the session's channel: the store's, else the controller's own.
Channel currentChannel(const AppState *state, const Channel &session)
{
    // Returned by value, so the result doesn't depend on the store's record or the controller's
    // channel staying in place.
    if (!state)
        return session;
    const ChannelPtr fresh =
        session.isDM() ? state->dmById(session.id) : state->channelById(session.id);
    return fresh ? *fresh : session;
}

} // namespace

QString VoiceSession::title() const
{
    const VoiceController *voice = controller();
    if (!voice || !voice->channel())
        return {};
    return stage::headerTitle(currentChannel(m_state, *voice->channel()), myId());
}

QString VoiceSession::statusText() const
{
    const VoiceController *voice = controller();
    return voice && voice->channel() ? stage::statusLine(voice->phase()).text : QString();
}

QString VoiceSession::statusColor() const
{
    const VoiceController *voice = controller();
    // Unlike the text, the colour always has a value: without a controller it is that of the idle
    // phase.
    return stage::statusLine(voice ? voice->phase() : VoicePhase::idle).colorRole;
}

QString VoiceSession::placeText() const
{
    const VoiceController *voice = controller();
    if (!voice || !voice->channel())
        return {};
    const Channel channel = currentChannel(m_state, *voice->channel());
    // Left unset when there is no store or it doesn't know the guild; placeText() is told so
    // instead of being given an empty name.
    std::optional<QString> guild;
    if (const GuildPtr found = m_state ? m_state->guildById(channel.guildId) : nullptr)
        guild = found->name;
    return stage::placeText(channel, myId(), guild);
}

QString VoiceSession::myQuality() const
{
    const VoiceController *voice = controller();
    return stage::qualityName(voice ? voice->myQuality() : media::ConnectionQuality::unknown);
}

bool VoiceSession::cameraOn() const
{
    const VoiceController *voice = controller();
    return voice && voice->cameraOn();
}

bool VoiceSession::screenSharing() const
{
    const VoiceController *voice = controller();
    return voice && voice->screenSharing();
}

std::span<const RowRole<ControlRow>> ControlRow::roles()
{
    // Static because the returned span only points at the array and would dangle if it were local.
    static const std::array<RowRole<ControlRow>, 5> list{{
        {"controlId", rowField<&ControlRow::id>},
        {"controlIcon", rowField<&ControlRow::icon>},
        {"controlRed", rowField<&ControlRow::red>},
        {"controlActive", rowField<&ControlRow::active>},
        {"controlTooltip", rowField<&ControlRow::tooltip>},
    }};
    return list;
}

QVariantList VoiceSession::controls() const
{
    const VoiceController *voice = controller();
    // Without a controller the flags keep their defaults, so the buttons can still be built.
    stage::SessionFlags flags;
    if (voice) {
        flags.muted = voice->muted();
        flags.deafened = voice->deafened();
        flags.cameraOn = voice->cameraOn();
        flags.sharing = voice->screenSharing();
    }
    flags.guildChannel = guildChannel();
    QVariantList list;
    for (const stage::ControlButton &button : stage::controlButtons(flags)) {
        // Plain maps rather than the button struct, so that recheck() can compare whole snapshots
        // by value and QML can read the fields by name.
        list.append(QVariantMap{{QStringLiteral("id"), button.id},
                                {QStringLiteral("icon"), button.icon},
                                {QStringLiteral("red"), button.red},
                                {QStringLiteral("active"), button.active},
                                {QStringLiteral("tooltip"), button.tooltip}});
    }
    return list;
}

void VoiceSession::toggleMute()
{
    // Without a session view the call does nothing. Otherwise the task runs on by itself, and the
    // new state comes back through VoiceView::changed and recheck(); the other voice actions below
    // work the same way.
    if (VoiceController *voice = controller())
        detach(voice->toggleMute(), "voice toggleMute");
}

void VoiceSession::toggleDeafen()
{
    if (VoiceController *voice = controller())
        detach(voice->toggleDeafen(), "voice toggleDeafen");
}

void VoiceSession::toggleCamera()
{
    if (VoiceController *voice = controller())
        detach(voice->toggleCamera(), "voice toggleCamera");
}

void VoiceSession::stopScreenShare()
{
    if (VoiceController *voice = controller())
        detach(voice->stopScreenShare(), "voice stopScreenShare");
}

void VoiceSession::leave()
{
    if (VoiceController *voice = controller())
        detach(voice->leave(), "voice leave");
}

void VoiceSession::showStage(bool visible)
{
    // A plain call rather than a task, so it takes effect before this returns.
    if (VoiceController *voice = controller())
        voice->showStage(visible);
}

void VoiceSession::openPlace()
{
    VoiceController *voice = controller();
    if (!voice || !voice->channel() || !m_state)
        return;
    // A copy, because selecting a place can end the session, and a reference into the controller
    // would then be left hanging.
    const Channel channel = *voice->channel();
    if (channel.isDM()) {
        m_state->selectDM(channel.id);
        // A call's stage isn't asked for here; only guild channels go on to showStage().
        return;
    }
    m_state->selectGuild(channel.guildId);
    // Selecting may have run a whole store turn; the session may have ended meanwhile.
    if (VoiceController *still = controller())
        still->showStage(true);
}

} // namespace orvell
