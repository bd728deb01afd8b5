/*
 * Exercises Router, Call, IdGenerator and Store directly, without opening a connection. The
 * routing rows share three registered patterns whose handlers note their own name, so a match is
 * proved by running the handler that came back, apart from comparing the captured arguments. Path
 * arguments stay text until Call::id turns one into a number or throws an HttpError. The last two
 * slots cover what the store relies on: ids that only grow, and passwords kept as salted hashes.
 */
#include "dev_http.h"
#include "dev_store.h"

#include <QTest>

using namespace devserver;

// The local service's router and id rules: what every later route and test builds on.
class TestDevRouter : public QObject {
    Q_OBJECT
private slots:
    void match_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("route"); // empty: no route
        QTest::addColumn<QStringList>("args");

        QTest::newRow("plain") << QByteArray("GET") << "/api/me"
                               << "me" << QStringList{};
        QTest::newRow("one id") << QByteArray("GET") << "/api/guilds/17"
                                << "guild" << QStringList{"17"};
        // The path exists, but only for GET; a different method counts as no route.
        QTest::newRow("wrong method") << QByteArray("DELETE") << "/api/me"
                                      << "" << QStringList{};
        // A pattern has to cover the whole path, so a leftover segment prevents the match.
        QTest::newRow("longer path") << QByteArray("GET") << "/api/guilds/17/x"
                                     << "" << QStringList{};
        // The trailing slash makes an empty last segment, which "{}" does not accept.
        QTest::newRow("empty segment") << QByteArray("GET") << "/api/guilds/"
                                       << "" << QStringList{};
        // An encoded "/" stays inside its segment instead of splitting the path.
        QTest::newRow("encoded slash") << QByteArray("PUT") << "/api/messages/5/reactions/a%2Fb"
                                       << "reaction" << QStringList{"5", "a/b"};
        // The four encoded bytes are decoded together as UTF-8 and give a single emoji.
        QTest::newRow("encoded emoji")
            << QByteArray("PUT") << "/api/messages/5/reactions/%F0%9F%91%8D"
            << "reaction" << QStringList{"5", QStringLiteral("👍")};
    }

    void match()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, route);
        QFETCH(QStringList, args);

        Router router;
        // Filled in by whichever handler runs, through the reference each lambda captures.
        QString hit;
        router.add("GET", "/api/me", [&hit](Call &) {
            hit = "me";
            return emptyReply();
        });
        router.add("GET", "/api/guilds/{}", [&hit](Call &) {
            hit = "guild";
            return emptyReply();
        });
        router.add("PUT", "/api/messages/{}/reactions/{}", [&hit](Call &) {
            hit = "reaction";
            return emptyReply();
        });

        const auto match = router.match(method, path);
        // An empty route column stands for "no match", which the router reports as an empty
        // optional.
        QCOMPARE(match.has_value(), !route.isEmpty());
        if (!match)
            return;
        // A default Call will do, since these handlers ignore it; the captured arguments are read
        // from the match instead.
        Call call;
        (*match->handler)(call);
        QCOMPARE(hit, route);
        QCOMPARE(match->args, args);
    }

    void recordIds_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<bool>("valid");
        QTest::newRow("decimal") << "42" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-3" << false;
        // QString::toLongLong would read this as 3, so a plain conversion is not a sufficient
        // check.
        QTest::newRow("plus sign") << "+3" << false;
        QTest::newRow("text") << "abc" << false;
        // Longer than the 19 digits of the largest qint64, so it cannot be converted.
        QTest::newRow("overflow") << "99999999999999999999999" << false;
    }

    void recordIds()
    {
        QFETCH(QString, arg);
        QFETCH(bool, valid);
        Call call;
        call.args = {arg};
        bool threw = false;
        try {
            QCOMPARE(call.id(0), arg.toLongLong());
        } catch (const HttpError &error) {
            threw = true;
            QCOMPARE(error.status, 404);
        }
        // Catches a bad id that is returned instead of refused: "0" would pass the comparison
        // above, since both sides are 0, and fails only here.
        QCOMPARE(threw, !valid);
    }

    void idsGrowWithTimeAndStayExactAsDoubles()
    {
        IdGenerator ids;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Dated a minute back and made first, so the ids that follow are larger both by time and
        // by order.
        const qint64 past = ids.at(now - 60'000);
        const qint64 a = ids.next();
        const qint64 b = ids.next();
        // A record dated before one already made still gets a larger id.
        const qint64 late = ids.at(now - 3'600'000);
        QVERIFY(past < a);
        QVERIFY(a < b);
        QVERIFY(b < late);
        // The creation time can be read back from an id; five seconds leave room for a slow run.
        QVERIFY(qAbs(IdGenerator::timeOf(a).toMSecsSinceEpoch() - now) < 5'000);
        // Ten years from now ids still fit a double's 53-bit mantissa.
        QVERIFY(ids.at(now + qint64(10) * 365 * 24 * 3600 * 1000) < (qint64(1) << 53));
    }

    void passwordsAreSaltedHashes()
    {
        Store store;
        User &a = store.addUser("a1", "A", "secret-1");
        // The same password as the first user, so that only the salt can make the two hashes
        // differ.
        User &b = store.addUser("b1", "B", "secret-1");
        QVERIFY(!a.passwordHash.contains("secret-1"));
        QVERIFY(a.salt != b.salt);
        QVERIFY(a.passwordHash != b.passwordHash);
        QVERIFY(store.checkPassword(a, "secret-1"));
        QVERIFY(!store.checkPassword(a, "secret-2"));
        // A user added without a password cannot log in, not even by giving an empty one.
        QVERIFY(!store.checkPassword(store.addUser("c1", "C", QString()), QString()));
    }
};

QTEST_GUILESS_MAIN(TestDevRouter)
#include "tst_dev_router.moc"
