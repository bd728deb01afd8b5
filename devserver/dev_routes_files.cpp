#include "dev_server.h"

namespace devserver {

void addFileRoutes(DevServer &server)
{
    Store &store = server.store();
    server.router().add("GET", "/api/files/{}", [&store](Call &call) {
        const QString id = call.args.value(0);
        const auto it = Store::isFileId(id) ? store.files.find(id) : store.files.end();
        if (it == store.files.end())
            throw HttpError{404, QStringLiteral("Файл не найден"), {}};
        HttpReply reply;
        reply.body = it->second.bytes;
        reply.contentType = it->second.contentType.toUtf8();
        return reply;
    });
}

} // namespace devserver
