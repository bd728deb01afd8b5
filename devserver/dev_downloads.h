#pragma once

// The service's download area: the update manifest and installers, served from a folder.

#include <QString>

namespace devserver {

class DevServer;

// GET /download/<name> answers the file of that name in `folder` ("latest.json" is the update
// manifest). Only bare names of regular files directly inside the folder are served; anything
// else is 404. Nothing is added when `folder` is empty.
void addDownloadRoutes(DevServer &server, const QString &folder);

// Whether a requested name may be looked up in the folder at all.
bool isServableName(const QString &name);

} // namespace devserver
