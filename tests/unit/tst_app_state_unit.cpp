#include "state/app_state.h"

#include <QTest>

using namespace orvell;

// Rules of the store that need no service.
class TestAppStateUnit : public QObject {
    Q_OBJECT

private slots:
    void normaliseServer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks, no scheme, trailing slashes") << " \t chat.example.org/// \n"
                                                             << "https://chat.example.org";
        QTest::newRow("plain http keeps its scheme") << "http://h///"
                                                     << "http://h";
        QTest::newRow("scheme in capitals") << "HTTPS://Host"
                                            << "https://Host";
        QTest::newRow("plain http in capitals") << "HTTP://host:8080/"
                                                << "http://host:8080";
        QTest::newRow("already clean") << "https://host"
                                       << "https://host";
        QTest::newRow("port without scheme") << "localhost:3000/"
                                             << "https://localhost:3000";
        QTest::newRow("path kept") << "host/chat/"
                                   << "https://host/chat";
        QTest::newRow("slashes inside kept") << "http://h//x//"
                                             << "http://h//x";
    }

    void normaliseServer()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppState::normaliseServer(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppStateUnit)
#include "tst_app_state_unit.moc"
