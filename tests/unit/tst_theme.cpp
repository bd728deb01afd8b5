/*
 * Tests the theme code from hex colour text up to the user's appearance settings. Theme JSON is
 * parsed into ThemeSettings, its colours are applied to a Palette, and buildTheme turns the two
 * into a ControlsTheme. Later tests take the same data through files: Theme loads and watches a
 * JSON file, and Appearance sits on top, carrying preferences between Prefs and the Theme. Loading
 * and applying are separate steps, so colours are read from a Theme after its palette was applied,
 * directly or through Appearance. The ORVELL_THEME_FILE variable is process-wide state, which the
 * tests that call load() set for themselves.
 */
#include "appearance/appearance.h"
#include "appearance/palette.h"
#include "appearance/theme.h"
#include "appearance/theme_settings.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "task_runner.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvell;

namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb ignores the alpha byte:
// 0x806366F1 would come out opaque.
QColor rgba(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// Truncating matters when a shorter text replaces a longer one, since leftover bytes would spoil
// the JSON. The local QFile closes on return, so the text is flushed before the caller goes on.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}

// Moves the file's modification time on, so a change is seen even within one clock tick.
void touch(const QString &path, int secondsLater)
{
    QFile file(path);
    // A failing QVERIFY returns from this helper alone. The failure is recorded, but the calling
    // test runs on.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Counted from the present, so callers that touch one file repeatedly pass growing offsets (5,
    // 10, 20) to give each version its own time.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater),
                             QFileDevice::FileModificationTime));
}

} // namespace

// QTest runs the private slots as tests, and a slot named with _data fills the table for the slot
// of the same name, which then runs once per row.
class TestTheme : public QObject {
    Q_OBJECT
private slots:
    // The accepted form is six or eight hex digits with at most one leading hash, after blanks at
    // both ends are trimmed.
    void hexColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QColor>("color");
        const QColor indigo = rgba(0xFF6366F1);
        QTest::newRow("hash, upper") << "#6366F1" << true << indigo;
        QTest::newRow("no hash, lower") << "6366f1" << true << indigo;
        QTest::newRow("blanks round it") << "  #6366f1\t" << true << indigo;
        // The text puts alpha last (RRGGBBAA) while QRgb puts it first (AARRGGBB), so the trailing
        // 80 has to move to the front.
        QTest::newRow("alpha is the last pair") << "#6366F180" << true << rgba(0x806366F1);
        // Fully transparent black is a valid colour. The parser has to tell it from a failure,
        // which is why it returns an optional.
        QTest::newRow("transparent") << "#00000000" << true << rgba(0x00000000);
        QTest::newRow("three digits") << "#fff" << false << QColor();
        QTest::newRow("seven digits") << "#6366F18" << false << QColor();
        QTest::newRow("not hex") << "#6366G1" << false << QColor();
        // This is eight characters long, so a length check lets it through, and Qt's base 16
        // number conversion accepts the prefix. The characters themselves have to be checked.
        QTest::newRow("0x prefix") << "0x6366F1" << false << QColor();
        QTest::newRow("sign") << "+66F1AB" << false << QColor();
        QTest::newRow("two hashes") << "##6366F1" << false << QColor();
        QTest::newRow("inner blank") << "#6366 F1" << false << QColor();
        QTest::newRow("empty") << "" << false << QColor();
    }
    void hexColors()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QColor, color);
        const auto parsed = parseHexColor(text);
        QCOMPARE(parsed.has_value(), valid);
        // Invalid rows hold no value to dereference. For valid rows the check above has already
        // returned if the optional is empty.
        if (valid)
            QCOMPARE(parsed->rgba(), color.rgba());
    }

    // The columns after "ok" describe the settings after parsing, for failed rows too, so they pin
    // down how far a bad file gets before parsing stops.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("fontScale");
        QTest::addColumn<double>("buttonRadius");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<double>("sidebarWidth");
        QTest::addColumn<bool>("userPanelTop");
        QTest::addColumn<int>("darkColors");

        const QStringList def = ThemeSettings::defaultLayoutOrder();
        const QStringList chatFirst{"chat", "rail", "sidebar", "members"};
        // The settings under test start from non-default values, so that "kept" and "reset to the
        // default" can be told apart.
        QTest::newRow("empty object resets every section")
            << QByteArray("{}") << true << "Segoe UI" << 1.0 << 12.0 << def << 240.0 << false << 0;
        // The family loses its surrounding blanks, and the two dark colours replace the five that
        // parse() puts in beforehand instead of joining them.
        QTest::newRow("full file")
            << QByteArray(
                   "{\"dark\":{\"rail\":\"#010203\",\"text\":\"#0A0B0C80\"},\"font\":{\"family\":"
                   "\"  Inter "
                   "\",\"scale\":1.2},\"radius\":{\"button\":4.5},\"layout\":{\"order\":[\"chat\","
                   "\"rail\",\"sidebar\",\"members\"],\"sidebarWidth\":300,\"userPanel\":\"top\"}}")
            << true << "Inter" << 1.2 << 4.5 << chatFirst << 300.0 << true << 2;
        // Numbers out of range are pulled to the nearest limit and are no error: scale 3 becomes
        // 1.6 and width 900 becomes 400. The next row shows the lower limits, 0.7 and 180.
        QTest::newRow("clamped above")
            << QByteArray("{\"font\":{\"scale\":3},\"layout\":{\"sidebarWidth\":900}}") << true
            << "Segoe UI" << 1.6 << 12.0 << def << 400.0 << false << 0;
        QTest::newRow("clamped below")
            << QByteArray("{\"font\":{\"scale\":0.1},\"layout\":{\"sidebarWidth\":50}}") << true
            << "Segoe UI" << 0.7 << 12.0 << def << 180.0 << false << 0;
        // A value of the wrong kind inside a section gives the default, while a section that is
        // itself of the wrong kind stops the parse, as the rows further down show.
        QTest::newRow("wrong kinds count as absent")
            << QByteArray("{\"font\":{\"family\":7,\"scale\":\"big\"},\"radius\":{\"button\":\"4\"}"
                          ",\"layout\":{\"sidebarWidth\":\"300\",\"userPanel\":true}}")
            << true << "Segoe UI" << 1.0 << 12.0 << def << 240.0 << false << 0;
        // One of the four entries survives: "#fff" is too short, 5 is no string and "#1122334" has
        // seven digits.
        QTest::newRow("invalid colours skipped one by one")
            << QByteArray("{\"dark\":{\"rail\":\"#fff\",\"chat\":5,\"text\":\"#112233\",\"panel\":"
                          "\"#1122334\"}}")
            << true << "Segoe UI" << 1.0 << 12.0 << def << 240.0 << false << 1;
        // All four panes are present, but the repeated one makes the whole order invalid, so the
        // default order is used instead of a repaired one.
        QTest::newRow("order with a pane twice")
            << QByteArray(
                   "{\"layout\":{\"order\":[\"chat\",\"chat\",\"rail\",\"sidebar\",\"members\"]}}")
            << true << "Segoe UI" << 1.0 << 12.0 << def << 240.0 << false << 0;
        QTest::newRow("order with three panes")
            << QByteArray("{\"layout\":{\"order\":[\"chat\",\"rail\",\"sidebar\"]}}") << true
            << "Segoe UI" << 1.0 << 12.0 << def << 240.0 << false << 0;
        // Dropping "x" and 3 leaves each pane exactly once, so the order counts as valid. The
        // check for completeness therefore has to come after the dropping.
        QTest::newRow("order with unknown names dropped")
            << QByteArray(
                   "{\"layout\":{\"order\":[\"chat\",\"x\",\"rail\",3,\"sidebar\",\"members\"]}}")
            << true << "Segoe UI" << 1.0 << 12.0 << chatFirst << 240.0 << false << 0;
        // Stops: what came before is read, what comes after keeps its earlier value.
        QTest::newRow("not JSON: nothing changes") << QByteArray("{\"dark\":") << false << "Kept"
                                                   << 1.3 << 7.0 << chatFirst << 333.0 << true << 5;
        QTest::newRow("not an object: nothing changes")
            << QByteArray("[1,2]") << false << "Kept" << 1.3 << 7.0 << chatFirst << 333.0 << true
            << 5;
        // Sections are read in the order colours, font, radius, layout. The one dark colour is
        // taken, but the radius stays 7 although the file says 2, because parsing stopped at the
        // font.
        QTest::newRow("font not an object stops after the colours")
            << QByteArray(
                   "{\"dark\":{\"rail\":\"#010203\"},\"font\":\"Inter\",\"radius\":{\"button\":2}}")
            << false << "Kept" << 1.3 << 7.0 << chatFirst << 333.0 << true << 1;
        // The missing dark section has already emptied the colours and the missing scale has gone
        // back to 1.0, while the radius and layout keep their earlier values.
        QTest::newRow("radius not an object stops after the font")
            << QByteArray("{\"font\":{\"family\":\"Inter\"},\"radius\":[1],\"layout\":{}}") << false
            << "Inter" << 1.0 << 7.0 << chatFirst << 333.0 << true << 0;
        QTest::newRow("layout not an object stops after the radii")
            << QByteArray("{\"radius\":{\"button\":3},\"layout\":5}") << false << "Segoe UI" << 1.0
            << 3.0 << chatFirst << 333.0 << true << 0;
        // The order is read before the width and the user panel, so the 200 in the file is ignored
        // and 333 stays. The radius, read earlier, is back at its default of 12.
        QTest::newRow("order not a list stops before the widths")
            << QByteArray("{\"layout\":{\"order\":\"chat\",\"sidebarWidth\":200,\"userPanel\":"
                          "\"bottom\"}}")
            << false << "Segoe UI" << 1.0 << 12.0 << chatFirst << 333.0 << true << 0;
    }
    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        ThemeSettings settings;
        settings.fontFamily = "Kept";
        settings.fontScale = 1.3;
        settings.buttonRadius = 7;
        settings.layoutOrder = QStringList{"chat", "rail", "sidebar", "members"};
        // Lies inside the allowed 180 to 400 and differs from the default 240, so a result of 333
        // can only mean that the width was left alone.
        settings.sidebarWidth = 333;
        settings.userPanelTop = true;
        // Five names are more than any row's file sets, so a count of 5 means the old colours were
        // kept.
        for (const char *name : {"rail", "chat", "text", "panel", "muted"})
            settings.dark.insert(name, Qt::red);

        const QString error = settings.parse(json);
        // An empty string stands for success. The wording of an error is not checked.
        QCOMPARE(error.isEmpty(), ok);
        QTEST(settings.fontFamily, "family");
        QTEST(settings.fontScale, "fontScale");
        QTEST(settings.buttonRadius, "buttonRadius");
        QTEST(settings.layoutOrder, "order");
        QTEST(settings.sidebarWidth, "sidebarWidth");
        QTEST(settings.userPanelTop, "userPanelTop");
        // QTEST needs the same type as the column, and size() returns a wider integer than int.
        QTEST(int(settings.dark.size()), "darkColors");
    }

    void membersLeftFollowsTheOrder()
    {
        ThemeSettings settings;
        QVERIFY(!settings.membersLeft());
        QVERIFY(
            settings.parse("{\"layout\":{\"order\":[\"rail\",\"members\",\"chat\",\"sidebar\"]}}")
                .isEmpty());
        // Here "members" is at index 1, ahead of both "chat" and "sidebar".
        QVERIFY(settings.membersLeft());
    }

    void lightOverlaysDarkAndUnsetNamesKeepTheirValue()
    {
        ThemeSettings settings;
        QVERIFY(settings
                    .parse("{\"dark\":{\"rail\":\"#111111\",\"chat\":\"#222222\"},\"light\":{"
                           "\"chat\":\"#EEEEEE\"}}")
                    .isEmpty());
        Palette palette;
        // With true, colors() gives the dark entries with the light ones laid over them, so "rail"
        // comes from dark and "chat" from light.
        palette.apply(settings.colors(true), true);
        QVERIFY(palette.isLight());
        QCOMPARE(palette.color(u"rail").rgba(), 0xFF111111u);
        QCOMPARE(palette.color(u"chat").rgba(), 0xFFEEEEEEu);
        QCOMPARE(palette.color(u"accent").rgba(), 0xFF6366F1u); // built-in default
        // Reuses the same Palette on purpose: nothing of the light theme may linger, so "chat" has
        // to return from #EEEEEE to #222222.
        palette.apply(settings.colors(false), false);
        QCOMPARE(palette.color(u"chat").rgba(), 0xFF222222u);
        QCOMPARE(palette.color(u"mentionBg").rgba(), 0x186366F1u);
    }

    // An empty light section keeps the dark colours, but the controls follow the light theme.
    void lightWithoutLightColoursStillSwitchesTheControls()
    {
        ThemeSettings settings;
        QVERIFY(settings.parse("{\"dark\":{\"hover\":\"#123456\"}}").isEmpty());
        Palette palette;
        palette.apply(settings.colors(false), false);
        // Built before the palette is switched, because buildTheme reads the colours the palette
        // holds at the time of the call.
        const ControlsTheme dark = buildTheme(palette, settings);
        palette.apply(settings.colors(true), true);
        const ControlsTheme light = buildTheme(palette, settings);
        QCOMPARE(palette.color(u"hover").rgba(), 0xFF123456u);
        QCOMPARE(dark.switchTrackOff.rgba(), 0xFF123456u);
        // In the light theme the track has its own fixed colour and no longer follows "hover",
        // which still holds the dark value.
        QCOMPARE(light.switchTrackOff.rgba(), 0xFFB5BAC1u);
        // The palette is light by now. The comparison still holds because the file leaves "muted"
        // unset, so it is equal in both themes.
        QCOMPARE(dark.switchThumbOff, palette.color(u"muted"));
        QCOMPARE(light.switchThumbOff, QColor(Qt::white));
    }

    void controlsFollowThePaletteAndSpec()
    {
        ThemeSettings settings;
        QVERIFY(settings.parse("{\"font\":{\"family\":\"Inter\"}}").isEmpty());
        // No colours are applied, so buildTheme works on the built-in defaults.
        Palette palette;
        const ControlsTheme t = buildTheme(palette, settings);
        QCOMPARE(t.font.family(), QStringLiteral("Inter"));
        QCOMPARE(t.palette.color(QPalette::Button), palette.color(u"accent"));
        QCOMPARE(t.palette.color(QPalette::Window), palette.color(u"chat"));
        QCOMPARE(t.fieldFill, palette.color(u"rail"));
        // Opacities are given as fractions and compared as bytes: 0.9 * 255 is 229.5, rounded to
        // 230, and 0.4 gives 102.
        QCOMPARE(t.fieldBorderFocused.alpha(), qRound(0.9 * 255));
        QCOMPARE(t.selection.alpha(), qRound(0.4 * 255));
        QCOMPARE(t.tooltipDelay, 350);
        QCOMPARE(t.tooltipText, palette.color(u"textStrong"));
        QCOMPARE(labelStyle(palette).color, palette.color(u"muted"));
        QCOMPARE(labelStyle(palette).weight, 700);
    }

    // A light theme whose tooltips stay dark would make dark tooltip text unreadable.
    void tooltipTextStaysReadable()
    {
        // The background comes first, then the wanted text colour. Dark on dark is replaced by the
        // light #F2F3F5, and light on white by the dark #0B0F19.
        QCOMPARE(readableOn(rgba(0xFF1B212C), rgba(0xFF0B0F19)).rgba(), 0xFFF2F3F5u);
        QCOMPARE(readableOn(rgba(0xFFFFFFFF), rgba(0xFFF3F6FC)).rgba(), 0xFF0B0F19u);
        // Enough contrast already, so the wanted colour comes back unchanged.
        QCOMPARE(readableOn(rgba(0xFF10151E), rgba(0xFFF3F6FC)).rgba(), 0xFFF3F6FCu);
    }

    void bundledThemeHasBothCompletePalettes()
    {
        QFile file(QStringLiteral(ORVELL_THEME_ASSET));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ThemeSettings settings;
        // Comparing with an empty string instead of testing isEmpty() makes a failure print the
        // parser's message.
        QCOMPARE(settings.parse(file.readAll()), QString());
        // Each built-in colour must be in both sections of the bundled file, and its dark value
        // must equal the built-in one. Changing a dark default in one place alone fails here.
        for (const auto &entry : paletteTable()) {
            QVERIFY2(settings.dark.contains(entry.name), entry.name);
            QVERIFY2(settings.light.contains(entry.name), entry.name);
            QCOMPARE(settings.dark.value(entry.name).rgba(), entry.dark);
        }
    }

    void loadKeepsDefaultsWhenTheFileIsMissing()
    {
        qputenv("ORVELL_THEME_FILE", "");
        Theme theme;
        // With no file to read, load() leaves the built-in values in place, and the palette can
        // still be applied.
        theme.setAssetPath(QStringLiteral("/nonexistent/theme.json"));
        theme.load();
        theme.applyPalette(false);
        QCOMPARE(theme.rail().rgba(), 0xFF080B12u);
        QCOMPARE(theme.fontFamily(), QStringLiteral("Segoe UI"));
    }

    void liveFileIsReappliedWhenItChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("theme.json"));
        QVERIFY(writeFile(path, "{\"dark\":{\"chat\":\"#101010\"},\"radius\":{\"dialog\":20}}"));
        qputenv("ORVELL_THEME_FILE", path.toUtf8());
        Theme theme;
        theme.load();
        theme.applyPalette(false);
        QCOMPARE(theme.chat().rgba(), 0xFF101010u);
        QCOMPARE(theme.dialogRadius(), 20.0);

        int changes = 0;
        // The watcher rereads the file but leaves applying the colours to the callback. Without
        // the applyPalette call chat() would keep its old value.
        theme.watch([&] {
            ++changes;
            theme.applyPalette(false);
        });
        // The wait must outlast one interval: if the file changed before the first look, its new
        // time would be taken as the starting point and the change missed.
        QTest::qWait(Theme::kWatchIntervalMs + 200); // the first look only records the time
        QCOMPARE(changes, 0);

        QVERIFY(writeFile(path, "{\"dark\":{\"chat\":\"#202020\"},\"radius\":{\"dialog\":8}}"));
        touch(path, 5);
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 1500);
        QCOMPARE(theme.chat().rgba(), 0xFF202020u);
        QCOMPARE(theme.dialogRadius(), 8.0);

        // Broken, then deleted: nothing changes and nothing is reported.
        QVERIFY(writeFile(path, "{\"dark\":"));
        touch(path, 10);
        // Two intervals give the watcher time to look at the broken text before the file is
        // deleted.
        QTest::qWait(Theme::kWatchIntervalMs * 2);
        QVERIFY(QFile::remove(path));
        QTest::qWait(Theme::kWatchIntervalMs * 2);
        // One count covers both the broken and the deleted state, as either would have raised it
        // to 2.
        QCOMPARE(changes, 1);
        QCOMPARE(theme.chat().rgba(), 0xFF202020u);

        // Back again: applied.
        QVERIFY(writeFile(path, "{\"dark\":{\"chat\":\"#303030\"}}"));
        touch(path, 20);
        QTRY_COMPARE_WITH_TIMEOUT(changes, 2, 1500);
        QCOMPARE(theme.chat().rgba(), 0xFF303030u);
        // Unset so that later tests do not inherit a path into a temporary directory that is
        // removed when this test ends.
        qunsetenv("ORVELL_THEME_FILE");
    }

    void appearanceWritesPreferencesAndRestyles()
    {
        QTemporaryDir dir;
        auto prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                             PrefsStore::open(dir.path(), "appearance")));
        // Stored before the Appearance exists, so the checks after its construction show that the
        // constructor carries saved preferences over to the theme.
        prefs->setTheme(QStringLiteral("light"));
        prefs->setReduceMotion(true);
        const QString path = dir.filePath(QStringLiteral("theme.json"));
        QVERIFY(
            writeFile(path, "{\"dark\":{\"chat\":\"#111111\"},\"light\":{\"chat\":\"#EEEEEE\"}}"));
        Theme theme;
        QCOMPARE(theme.loadFrom(path), QString());

        Appearance appearance(*prefs, theme);
        QVERIFY(theme.isLight());
        QCOMPARE(theme.chat().rgba(), 0xFFEEEEEEu);
        QVERIFY(theme.reduceMotion());
        QCOMPARE(theme.appearance(), &appearance);

        // The spies are attached after construction, so signals sent while the saved preferences
        // were applied are not counted.
        QSignalSpy changed(&appearance, &Appearance::changed);
        QSignalSpy palette(&theme, &Theme::paletteChanged);
        appearance.setLight(true); // unchanged: nothing happens
        QCOMPARE(changed.size(), 0);
        // One call saves the preference, applies the other palette and emits each of the two
        // signals once.
        appearance.setLight(false);
        QCOMPARE(prefs->theme(), QStringLiteral("dark"));
        QCOMPARE(theme.chat().rgba(), 0xFF111111u);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(palette.size(), 1);

        QSignalSpy scale(&theme, &Theme::uiScaleChanged);
        appearance.setScale(1.25);
        QCOMPARE(prefs->uiScale(), 1.25);
        QCOMPARE(theme.uiScale(), 1.25);
        QCOMPARE(scale.size(), 1);
        appearance.setScale(1.25);
        QCOMPARE(scale.size(), 1);

        appearance.setReduceMotion(false);
        QVERIFY(!prefs->reduceMotion());
        // Turning the preference off hands the decision back to the system instead of forcing
        // motion on, so the expected value depends on the machine running the test.
        QCOMPARE(theme.reduceMotion(), Theme::systemReducedMotion());

        appearance.setAutoplayVideo(false);
        QVERIFY(!prefs->autoplayVideo());
    }

    void scaleChips_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.8") << 0.8 << "80%";
        QTest::newRow("0.9") << 0.9 << "90%";
        QTest::newRow("1.0") << 1.0 << "100%";
        QTest::newRow("1.1") << 1.1 << "110%";
        QTest::newRow("1.25") << 1.25 << "125%";
        QTest::newRow("1.5") << 1.5 << "150%";
    }
    void scaleChips()
    {
        QFETCH(double, scale);
        QTEST(Appearance::scaleLabel(scale), "label");
        // Each scale in the table must be on offer. A choice missing from the table would go
        // unnoticed, so add a row with every new one.
        QVERIFY(Appearance::scaleChoices().contains(scale));
    }
};

// Creates the application object that the timed waits above need for their event loop.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
