// The self-update's rules: version order, manifest decoding (types, digests, file names that
// could leave the download area), installer names from hostile versions, where updates may come
// from, and what the banner says and offers in each phase.
#include "update/update_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orvell::update;

// Phase is a column type in bannerByPhase_data, so it travels through QVariant and needs a
// metatype. The macro specialises a Qt template, so it must stand at global scope and name the
// type in full.
Q_DECLARE_METATYPE(orvell::update::Phase)

class TstUpdateRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this table with comparesVersions by name and runs that body once per row.
    // Column names and types must match the QFETCH lines there, or the fetch fails at run time.
    void comparesVersions_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("sign"); // of compare(offered, currentVersionOf(running))

        // clang-format off
        QTest::newRow("next patch")                         << "1.4.0+17" << "1.4.1" << 1;
        QTest::newRow("same version, build suffix ignored") << "1.4.0+17" << "1.4.0" << 0;
        QTest::newRow("missing part counts as 0")           << "1.4.0+17" << "1.4" << 0;
        // Compared as text, "10" would sort before "4" and the update would be missed. As numbers,
        // 10 > 4 in the second part decides.
        QTest::newRow("numeric, not text")                  << "1.4.0+17" << "1.10.0" << 1;
        QTest::newRow("older")                              << "1.4.0" << "1.3.9" << -1;
        QTest::newRow("fourth part ignored")                << "1.2.3" << "1.2.3.9" << 0;
        QTest::newRow("major decides first")                << "1.9.9" << "2.0.0" << 1;
        // The x reads as 0, giving 1.0.5. The second part (0 against 1) settles the order before
        // the 5 is looked at.
        QTest::newRow("non-numeric part is 0")              << "1.1.0" << "1.x.5" << -1;
        // The offered side does not pass through currentVersionOf, so its plus is not cut off as a
        // suffix. "+1" must read as 0, making the offer 0.0.0. Qt's own toInt would accept the
        // sign and call the two equal.
        QTest::newRow("signs are not numbers")              << "1.0.0" << "+1.0.0" << -1;
        QTest::newRow("empty offer")                        << "0.1.0" << "" << -1;
        // The last part does not fit an integer. It counts as 0 and not as a very large number, so
        // 0.0.0 stands below 0.0.1 and an overflowing version never looks like an update.
        QTest::newRow("huge part is 0")                     << "0.0.1" << "0.0.99999999999999999999999" << -1;
        QTest::newRow("leading zeros")                      << "1.4.0" << "1.04.00" << 0;
        // clang-format on
    }
    void comparesVersions()
    {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(int, sign);
        const int result = compare(offered, currentVersionOf(running));
        // Reduces the result to -1, 0 or 1, so compare may return a value of any size: a result of
        // 7 gives 1 - 0 = 1. Callers may rely on the sign alone.
        QCOMPARE((result > 0) - (result < 0), sign);
        // Antisymmetric.
        const int back = compare(currentVersionOf(running), offered);
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    void currentVersionDropsTheBuildSuffix_data()
    {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("current");
        QTest::newRow("plain") << "0.1.0"
                               << "0.1.0";
        QTest::newRow("build") << "1.4.0+17"
                               << "1.4.0";
        // The cut is at the first plus. Cutting at the last one would leave "1.4.0+17".
        QTest::newRow("first plus") << "1.4.0+17+x"
                                    << "1.4.0";
        QTest::newRow("empty") << ""
                               << "";
    }
    void currentVersionDropsTheBuildSuffix()
    {
        QFETCH(QString, appVersion);
        QFETCH(QString, current);
        QCOMPARE(currentVersionOf(appVersion), current);
    }

    void decodesAManifest()
    {
        // 64 hex digits, the length of a SHA-256 in text form, in upper case so that the
        // lower-casing below has something to change.
        const QByteArray digest(64, 'A');
        // The first raw string ends just after the opening quote of the sha256 value and the
        // second begins with its closing quote, so the digest is spliced in as JSON text. The line
        // break falls between members, where JSON allows white space.
        const auto release = decodeManifest(R"({"version":"1.5.0","file":"Orvell Setup 1.5.0.exe",
            "sha256":")" + digest + R"(","size":1048576,"notes":"Новое"})");
        QVERIFY(release);
        QCOMPARE(release->version, QStringLiteral("1.5.0"));
        QCOMPARE(release->file, QStringLiteral("Orvell Setup 1.5.0.exe"));
        // Compared case-insensitively: kept lower case.
        QCOMPARE(release->sha256, QString(64, u'a'));
        QCOMPARE(release->size, qint64(1048576));
        QCOMPARE(release->notes, QStringLiteral("Новое"));
        QVERIFY(release->url.isEmpty()); // set from the service's address, never the manifest

        // The lower edge of what is accepted: size 0 is valid while -1 is refused below, and null
        // notes become an empty text and not an error.
        const auto noNotes = decodeManifest(R"({"version":"1.5.0","file":"a.exe","sha256":")" +
                                            digest + R"(","size":0,"notes":null})");
        QVERIFY(noNotes);
        QCOMPARE(noNotes->notes, QString());
        QCOMPARE(noNotes->size, qint64(0));
    }

    void refusesBadManifests_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray digest(64, 'a');
        // Builds a manifest from raw JSON fragments, so the caller chooses each type: 15 is a
        // number, while a text must bring its own escaped quotes. The default null notes are
        // valid, which leaves the fragment a row passes as the only reason for refusal.
        const auto with = [&](const QByteArray &version, const QByteArray &file,
                              const QByteArray &sha, const QByteArray &size,
                              const QByteArray &notes = "null") {
            return "{\"version\":" + version + ",\"file\":" + file + ",\"sha256\":" + sha +
                   ",\"size\":" + size + ",\"notes\":" + notes + "}";
        };
        const QByteArray good = '"' + digest + '"';
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("version a number") << with("15", "\"a.exe\"", good, "1");
        // Two spaces and not an empty text: a plain length check would let this through, so a
        // blank version has to count as empty.
        QTest::newRow("version empty") << with("\"  \"", "\"a.exe\"", good, "1");
        QTest::newRow("file a number") << with("\"1.5\"", "7", good, "1");
        // Written by hand because the helper puts a file key into whatever it builds. An absent
        // key must be refused just as a key of the wrong type is.
        QTest::newRow("file missing")
            << QByteArray("{\"version\":\"1.5\",\"sha256\":" + good + ",\"size\":1}");
        QTest::newRow("digest short") << with("\"1.5\"", "\"a.exe\"", "\"abc\"", "1");
        // Right length, wrong alphabet: g is the first letter past the hex digits, so checking the
        // length of 64 alone is not enough.
        QTest::newRow("digest not hex")
            << with("\"1.5\"", "\"a.exe\"", '"' + QByteArray(64, 'g') + '"', "1");
        QTest::newRow("digest a number") << with("\"1.5\"", "\"a.exe\"", "5", "1");
        QTest::newRow("size a text") << with("\"1.5\"", "\"a.exe\"", good, "\"1\"");
        QTest::newRow("size negative") << with("\"1.5\"", "\"a.exe\"", good, "-1");
        QTest::newRow("size fractional") << with("\"1.5\"", "\"a.exe\"", good, "1.5");
        // A whole number as a double, so a test for fractions passes it, but far outside qint64.
        // The range has to be checked before the conversion, which C++ leaves undefined for such a
        // value.
        QTest::newRow("size beyond exact") << with("\"1.5\"", "\"a.exe\"", good, "1e300");
        QTest::newRow("notes an object") << with("\"1.5\"", "\"a.exe\"", good, "1", "{}");
    }
    void refusesBadManifests()
    {
        QFETCH(QByteArray, body);
        // Starts empty, so a text found after the call was put there by the decoder: each refusal
        // has to give a reason.
        QString error;
        QVERIFY(!decodeManifest(body, &error));
        QVERIFY(!error.isEmpty());
    }

    // The download address is built from the name; a name that is not bare could reach outside
    // the download area (or another host), so the manifest is refused.
    void refusesFileNamesThatAreNotBare_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("parent") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        // On Windows "c:x" names a file on another drive, and in a URL the part before the colon
        // can be read as a scheme. One character spoils both uses of the name.
        QTest::newRow("drive or scheme") << "c:x";
        QTest::newRow("query") << "x?y";
        QTest::newRow("fragment") << "#";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("absolute url") << "https://elsewhere.example/x.exe";
        QTest::newRow("protocol relative") << "//elsewhere.example/x.exe";
        QTest::newRow("control character") << "a\nb.exe";
        // One more than the 255 that common file systems allow for a single name.
        QTest::newRow("too long") << QString(256, u'a');
    }
    void refusesFileNamesThatAreNotBare()
    {
        QFETCH(QString, file);
        QVERIFY(!isBareFileName(file));
        // The other three fields are valid, so a refusal can come only from the name. QJsonObject
        // also escapes the backslash and the line break; pasted in raw, they would break the JSON
        // and the row would pass for the wrong reason.
        QJsonObject manifest{
            {"version", "9.0.0"}, {"file", file}, {"sha256", QString(64, u'0')}, {"size", 1}};
        QVERIFY(!decodeManifest(QJsonDocument(manifest).toJson()));
    }

    void installerNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("debian");
        QTest::newRow("plain") << "1.5.0"
                               << "Orvell-Setup-1.5.0.exe"
                               << "Orvell-Setup-1.5.0.deb";
        QTest::newRow("build suffix") << "1.5.0+3"
                                      << "Orvell-Setup-1.5.0_3.exe"
                                      << "Orvell-Setup-1.5.0_3.deb";
        // Each slash becomes one underscore while the dots stay: without a separator they are
        // ordinary characters inside a single name.
        QTest::newRow("path") << "../../evil"
                              << "Orvell-Setup-.._.._evil.exe"
                              << "Orvell-Setup-.._.._evil.deb";
        QTest::newRow("windows path") << "..\\x:y"
                                      << "Orvell-Setup-.._x_y.exe"
                                      << "Orvell-Setup-.._x_y.deb";
        // One replaced character gives one underscore. Letters outside ASCII are replaced too, so
        // the name does not depend on the file system's encoding.
        QTest::newRow("non-ascii") << "1.5-β"
                                   << "Orvell-Setup-1.5-_.exe"
                                   << "Orvell-Setup-1.5-_.deb";
        // The NUL is appended as a QChar because a C string literal would end at it. It and the
        // space each become an underscore: "1_2_".
        QTest::newRow("nul and space") << QString("1 2") + QChar(0) << "Orvell-Setup-1_2_.exe"
                                       << "Orvell-Setup-1_2_.deb";
        // The version part is cut to 64 characters. With the 13 of the prefix and the 4 of the
        // extension the name has 81, whatever the length of the version.
        QTest::newRow("very long")
            << QString(300, u'9') << "Orvell-Setup-" + QString(64, u'9') + ".exe"
            << "Orvell-Setup-" + QString(64, u'9') + ".deb";
    }
    void installerNamesStayInTheFolder()
    {
        QFETCH(QString, version);
        QFETCH(QString, windows);
        QFETCH(QString, debian);
        QCOMPARE(installerFileName(version, Platform::windows), windows);
        QCOMPARE(installerFileName(version, Platform::debian), debian);
        // Ties the two rules together: a name we build ourselves must pass the same check as a
        // name taken from a manifest.
        QVERIFY(isBareFileName(windows));
    }

    void downloadAddressesStayInTheArea_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::newRow("root") << "https://chat.example"
                              << "Orvell-1.5.exe"
                              << "https://chat.example/download/Orvell-1.5.exe";
        // Scheme, host and port come from the base, while its path is replaced and not extended:
        // /api/v1/ disappears and 8443 stays.
        QTest::newRow("base path replaced") << "https://chat.example:8443/api/v1/"
                                            << "a.exe"
                                            << "https://chat.example:8443/download/a.exe";
        // The percent sign of the name is itself encoded, so "%2F" is sent as "%252F" and decodes
        // back to those three characters. Left alone it would decode to a slash and change the
        // path.
        QTest::newRow("spaces and percent") << "http://127.0.0.1:8470"
                                            << "a b%2F.exe"
                                            << "http://127.0.0.1:8470/download/a%20b%252F.exe";
        QTest::newRow("non-ascii") << "https://chat.example"
                                   << "я.exe"
                                   << "https://chat.example/download/%D1%8F.exe";
        QTest::newRow("query of the base dropped") << "https://chat.example/?x=1#f"
                                                   << "a.exe"
                                                   << "https://chat.example/download/a.exe";
    }
    void downloadAddressesStayInTheArea()
    {
        QFETCH(QString, base);
        QFETCH(QString, file);
        QFETCH(QString, url);
        // The default form of toString decodes spaces and non-ASCII letters for display, which
        // would hide missing encoding. FullyEncoded compares what goes over the wire.
        QCOMPARE(downloadUrl(QUrl(base), file).toString(QUrl::FullyEncoded), url);
    }

    void manifestAddress()
    {
        QCOMPARE(manifestUrl(QUrl("https://chat.example/api/")).toString(),
                 QStringLiteral("https://chat.example/download/latest.json"));
    }

    void allowsOnlySafeOrigins_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://chat.example/download/a.exe" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://chat.example/" << true;
        QTest::newRow("http remote") << "http://chat.example/download/a.exe" << false;
        // Plain http is for this machine only. An address on the local network is still another
        // machine, so it is refused like a remote one.
        QTest::newRow("http private network") << "http://192.168.1.10:8470/" << false;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8470/" << true;
        QTest::newRow("http loopback v4 range") << "http://127.0.0.2/" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8470/" << true;
        QTest::newRow("http localhost") << "http://LOCALHOST:8470/" << true;
        QTest::newRow("http localhost lookalike") << "http://localhost.evil.example/" << false;
        // Begins like a loopback address but is a DNS name that can resolve anywhere. The whole
        // host has to be judged, not its beginning.
        QTest::newRow("http loopback-looking name") << "http://127.0.0.1.evil.example/" << false;
        QTest::newRow("ftp") << "ftp://chat.example/a.exe" << false;
        QTest::newRow("file") << "file:///tmp/a.exe" << false;
        QTest::newRow("no host") << "https:///a.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    void allowsOnlySafeOrigins()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(originAllowed(QUrl(url)), allowed);
    }

    void progressIsClamped_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << qint64(0) << qint64(100) << 0.0 << 0;
        QTest::newRow("half") << qint64(50) << qint64(100) << 0.5 << 50;
        // 2/3 is 66.67 percent and is rounded to 67; truncation would give 66.
        QTest::newRow("rounded") << qint64(2) << qint64(3) << 2.0 / 3 << 67;
        QTest::newRow("done") << qint64(100) << qint64(100) << 1.0 << 100;
        QTest::newRow("never past the end") << qint64(150) << qint64(100) << 1.0 << 100;
        // Nothing can be divided by a size of 0, which decodeManifest accepts. Progress then stays
        // at 0 and does not become infinite or jump to the end.
        QTest::newRow("unknown size stays 0") << qint64(500) << qint64(0) << 0.0 << 0;
        QTest::newRow("negative size stays 0") << qint64(500) << qint64(-5) << 0.0 << 0;
    }
    void progressIsClamped()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, size);
        QFETCH(double, progress);
        QFETCH(int, percent);
        QCOMPARE(progressOf(received, size), progress);
        QCOMPARE(percentOf(progressOf(received, size)), percent);
    }

    void bannerByPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("hasRelease");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");

        QTest::newRow("idle") << Phase::idle << true << 0.0 << "" << false << "idle"
                              << ""
                              << "";
        // Only bannerShown looks at the release. The text and the button follow from the phase
        // alone, so they are filled in here even though the banner stays hidden.
        QTest::newRow("available without a release")
            << Phase::available << false << 0.0 << "" << false << "available"
            << "Доступна новая версия 1.5.0"
            << "Обновить";
        QTest::newRow("available") << Phase::available << true << 0.0 << "" << true << "available"
                                   << "Доступна новая версия 1.5.0"
                                   << "Обновить";
        // 0.426 is shown as 43, by the same rounding as in percentOf. The empty button means there
        // is nothing to press while the download runs.
        QTest::newRow("downloading")
            << Phase::downloading << true << 0.426 << "" << true << "downloading"
            << "Скачиваем обновление… 43%"
            << "";
        QTest::newRow("installing")
            << Phase::installing << true << 1.0 << "" << true << "installing"
            << "Устанавливаем обновление, приложение перезапустится…"
            << "";
        // The error is already a whole sentence and replaces the text as it is. Putting the
        // general phrase in front would say it twice.
        QTest::newRow("failed with reason")
            << Phase::failed << true << 0.3 << "Не удалось обновиться: Контрольная сумма не совпала"
            << true << "failed"
            << "Не удалось обновиться: Контрольная сумма не совпала"
            << "Повторить";
        QTest::newRow("failed without reason")
            << Phase::failed << true << 0.0 << "" << true << "failed"
            << "Не удалось обновиться"
            << "Повторить";
    }
    void bannerByPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, hasRelease);
        QFETCH(double, progress);
        QFETCH(QString, error);
        QFETCH(bool, shown);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QCOMPARE(bannerShown(phase, hasRelease), shown);
        QCOMPARE(phaseName(phase), name);
        QCOMPARE(bannerText(phase, QStringLiteral("1.5.0"), progress, error), text);
        QCOMPARE(bannerButton(phase), button);
    }

    void manualCheckTexts()
    {
        QCOMPARE(manualCheckText("1.5.0", ""), QStringLiteral("Доступна версия 1.5.0"));
        // The expected value comes from httpStatusCheckText, so this line checks two things: that
        // function's wording for 404, and that manualCheckText passes an error on unchanged.
        QCOMPARE(manualCheckText("", "Сервер обновлений ответил с ошибкой (HTTP 404)"),
                 httpStatusCheckText(404));
        QCOMPARE(manualCheckText("", ""), QStringLiteral("У вас последняя версия"));
    }
};

// Runs with a core application only, so the test needs no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstUpdateRules)
#include "tst_update_rules.moc"
