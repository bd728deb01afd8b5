// Saves preferences in a tight loop until it is killed. Each file it writes holds a counter and a
// text whose length follows from the counter, so a reader can tell a torn or mixed file.
#include "prefs/prefs_store.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: prefs_crash_writer <folder>\n";
        return 2;
    }
    auto store = orvell::PrefsStore::open(args.at(1), QStringLiteral("crash"));
    qint64 counter = store->getInt(QStringLiteral("counter")).value_or(0);
    // The test starts its random wait from here, so that kills land among the saves.
    QTextStream(stdout) << "ready" << Qt::endl;
    for (;;) {
        ++counter;
        store->set(QStringLiteral("counter"), counter);
        store->set(QStringLiteral("text"), QString((counter % 400) * 50, QLatin1Char('x')));
        store->flush();
    }
}
