#include "dev_server.h"

namespace devserver {

void addSocialRoutes(DevServer &server)
{
    Q_UNUSED(server);
}

} // namespace devserver
