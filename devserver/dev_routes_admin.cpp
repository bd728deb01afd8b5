#include "dev_server.h"

namespace devserver {

void addAdminRoutes(DevServer &server)
{
    Q_UNUSED(server);
}

} // namespace devserver
