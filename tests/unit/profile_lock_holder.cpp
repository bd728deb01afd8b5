// Holds a profile as a running instance does, until it is killed. Prints "locked" once it holds
// the profile and "show" for every later start that asks for the window.
#include "prefs/profile_lock.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: profile_lock_holder <folder> <profile>\n";
        return 2;
    }
    orvell::ProfileLock lock(args.at(1), args.at(2));
    if (lock.acquire() != orvell::ProfileLock::Outcome::Acquired) {
        QTextStream(stdout) << "not locked" << Qt::endl;
        return 1;
    }
    QObject::connect(&lock, &orvell::ProfileLock::showRequested,
                     [] { QTextStream(stdout) << "show" << Qt::endl; });
    QTextStream(stdout) << "locked" << Qt::endl;
    return QCoreApplication::exec();
}
