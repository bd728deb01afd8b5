#include "dev_server.h"

namespace devserver {

void addGuildRoutes(DevServer &server)
{
    Q_UNUSED(server);
}

} // namespace devserver
