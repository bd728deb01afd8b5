#pragma once

#include "api/extension_apis.h"
#include "records/channel.h"
#include "records/guild.h"
#include "state/action_group.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

// Channels, categories and threads of a server, and their layout. Failures reach the caller as
// ApiException.
class ChannelActions : public ActionGroup {
public:
    using ActionGroup::ActionGroup;

    // Channels, categories and threads
    QCoro::Task<void> createChannel(qint64 guildId, QString name, ChannelKind kind,
                                    std::optional<qint64> categoryId = std::nullopt);
    QCoro::Task<void> renameChannel(qint64 channelId, QString name);
    QCoro::Task<void> deleteChannel(qint64 channelId);
    QCoro::Task<void> setChannelMuted(qint64 channelId, bool muted);
    QCoro::Task<void> setSlowmode(qint64 channelId, int seconds);
    QCoro::Task<void> createCategory(qint64 guildId, QString name);
    QCoro::Task<void> renameCategory(qint64 categoryId, QString name);
    QCoro::Task<void> deleteCategory(qint64 categoryId);
    // Moved at once; a refused move reloads the server.
    QCoro::Task<void> moveCategory(qint64 guildId, qint64 categoryId, int index);
    // The categories with one moved to `index` (clamped), numbered 0, 1, 2, ... in order.
    static QList<Category> reorderCategories(QList<Category> categories, qint64 categoryId,
                                             int index);
    // Renumbers the target category's channels of the moved one's sort (voice or not) with
    // the channel at `index`; gives the layout request's channel list.
    static QList<LayoutChannel> placeChannel(Guild &guild, const Channel &moved,
                                             std::optional<qint64> categoryId, int index);
    QCoro::Task<void> moveChannel(qint64 guildId, qint64 channelId,
                                  std::optional<qint64> categoryId, int index);
    QCoro::Task<ChannelPtr> createThread(qint64 channelId, QString name,
                                         std::optional<qint64> starterMessageId = std::nullopt);
    QCoro::Task<void> renameThread(qint64 threadId, QString name);

private:
    QCoro::Task<void> reloadAfterFailedMove(qint64 guildId);
};

} // namespace orvell
