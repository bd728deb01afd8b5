// Hands the verified installer to the system: the silent setup on Windows, the desktop's package
// installer on Linux.

#include "update/updater.h"

#include <QStringList>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <QDesktopServices>
#endif

namespace orvell::update {

namespace {

#ifdef Q_OS_WIN
// The setup closes the running client itself and replaces it without asking anything.
class SetupLauncher final : public UpdateLauncher {
public:
    bool launch(const QString &file) override
    {
        return QProcess::startDetached(
            file, {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                   QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")});
    }
};
#else
// The package opens in whatever installs packages on this desktop, which asks for the rights it
// needs; nothing here runs a shell or asks for root.
class PackageLauncher final : public UpdateLauncher {
public:
    bool launch(const QString &file) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
};
#endif

} // namespace

std::unique_ptr<UpdateLauncher> platformLauncher()
{
#ifdef Q_OS_WIN
    return std::make_unique<SetupLauncher>();
#else
    return std::make_unique<PackageLauncher>();
#endif
}

} // namespace orvell::update
