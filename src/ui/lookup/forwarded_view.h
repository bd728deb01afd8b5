#pragma once

// The quote block of a forwarded message: its values for QML, and whether its footer leads
// back to the source (only while the store knows the source's channel).

#include "records/message.h"
#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace orvell {

// { messageId, channelId, authorName, author: { displayName, avatarColor, avatarId }, content,
//   sticker: { fileId, animated, name } or {}, footer }; empty for none.
QVariantMap forwardedMap(const Forwarded &forwarded);
QVariantMap forwardedMap(const std::optional<Forwarded> &forwarded);

// Whether the source channel is known, followed through the store's reports, and the jump
// there.
class ForwardedLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY appStateChanged)
    Q_PROPERTY(double channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool linked READ linked NOTIFY linkedChanged)

public:
    explicit ForwardedLink(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    double channelId() const { return static_cast<double>(m_channelId); }
    void setChannelId(double id);
    bool linked() const { return m_linked; }

    // Opens the source channel at the message; nothing while unlinked.
    Q_INVOKABLE void open(double messageId);

signals:
    void appStateChanged();
    void channelIdChanged();
    void linkedChanged();

private:
    void received(const StoreChanges &changes);
    void refresh();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    qint64 m_channelId = 0;
    bool m_linked = false;
};

} // namespace orvell
