#include "dev_server.h"

namespace devserver {

void addMessageRoutes(DevServer &server)
{
    Q_UNUSED(server);
}

} // namespace devserver
