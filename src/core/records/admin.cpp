/*
 * Turns the JSON of audit log entries and invite previews into plain records. Each decode first
 * takes the value as an object, then fills a fresh record key by key through the field helpers,
 * with nested users, roles and channels handled as records of their own.
 */
#include "records/admin.h"

#include "records/decode.h"

namespace orvell {

AuditEntry AuditEntry::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    AuditEntry entry;
    entry.id = field::integer(o, "id");
    entry.action = field::text(o, "action");
    entry.actor = field::optionalRecord<User>(o, "actor");
    entry.targetName = field::optionalText(o, "targetName");
    // Read without a field helper: toObject() gives an empty object for a missing or differently
    // typed value.
    entry.details = o.value(QLatin1String("details")).toObject();
    entry.createdAt = field::time(o, "createdAt");
    // Checked for their type only; the entry does not keep them.
    field::optionalText(o, "targetType");
    field::optionalInteger(o, "targetId");
    return entry;
}

InviteChannel InviteChannel::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    InviteChannel channel;
    channel.id = field::integer(o, "id");
    channel.name = field::text(o, "name");
    return channel;
}

InvitePreview InvitePreview::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    InvitePreview preview;
    preview.name = field::text(o, "name");
    preview.memberCount = field::integerOr<int>(o, "memberCount", 0);
    preview.welcomeMessage = field::textOr(o, "welcomeMessage");
    preview.roles = field::records<Role>(o, "roles");
    preview.channels = field::records<InviteChannel>(o, "channels");
    // Called for the check alone, as the preview has no member for this id.
    field::requireNumber(o, "guildId");
    return preview;
}

} // namespace orvell
