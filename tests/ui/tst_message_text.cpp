// Message texts in a window: how they look in both themes (screenshots), custom emoji loaded
// through the service and drawn over their places, and what taps do: a link opens through the
// one opener, a hidden spoiler is revealed for good, the edited marker reports itself.
#include "api/api_client.h"
#include "appearance/appearance.h"
#include "appearance/theme.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "records/user.h"
#include "rich_text_view.h"
#include "task_runner.h"

#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Refers to the statically linked QML modules so that the linker keeps them and their imports
// resolve at run time.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

namespace {

const QString kPassword = QStringLiteral("test-pass");

// Walks the visual tree depth first, the root included and a parent before its children, so an
// index into the result follows childItems() order. A null root gives an empty list, which lets
// callers pass on an item that was not found.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << itemsNamed(child, name);
    return found;
}

// The same walk as itemsNamed, but it keeps only AuthImage items with a file id; one with an empty
// id is left out of the counts.
QList<QQuickItem *> images(QQuickItem *root)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (const auto *image = qobject_cast<AuthImage *>(root); image && !image->fileId().isEmpty())
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << images(child);
    return found;
}

// The window point of the character `at` of a text view.
QPoint pointAt(QQuickItem *text, int at)
{
    // positionToRectangle gives the cursor rectangle, a thin strip before the character, so its
    // centre moves 3 to the right to land on the glyph itself.
    QRectF place;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, place),
                              Q_ARG(int, at));
    return text->mapToScene(place.center() + QPointF(3, 0)).toPoint();
}

// Reads through getText and not the text property, which carries the markup. Indexes found in this
// string are the positions that pointAt expects.
QString plainText(QQuickItem *text)
{
    QString plain;
    const int length = text->property("length").toInt();
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, length));
    return plain;
}

} // namespace

// The server, client and preferences are made once in initTestCase and shared by all tests, while
// each test opens a page of its own.
class TestMessageText : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_appearance, which is built on it, and so destroyed after it.
    std::unique_ptr<Prefs> m_prefs;
    Theme m_theme;
    std::unique_ptr<Appearance> m_appearance;
    devserver::DevServer *m_server = nullptr;
    std::unique_ptr<ApiClient> m_api;
    QString m_partyId;
    // Filled by the opener set in initTestCase and kept between tests, so a test clears it before
    // it counts.
    QStringList m_opened;

    std::unique_ptr<test::QmlPage> open()
    {
        return test::openPage(QStringLiteral(ORVELL_MESSAGE_TEXT_QML),
                              {{QStringLiteral("partyId"), m_partyId}});
    }

    // The text view of a message's block.
    static QQuickItem *textOf(test::QmlPage &page, const char *message, int block = 0)
    {
        // value() gives null for a block that does not exist; block 2 is the third text view
        // inside the message.
        const QList<QQuickItem *> texts = itemsNamed(page.item(message), "messageRichText");
        return texts.value(block);
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any Qt Quick Controls QML is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::useBundledTheme(m_theme);
        // Secrets in memory and a store in a temporary directory keep the run away from the user's
        // own preferences.
        m_prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                          PrefsStore::open(m_dir.path(), "message-text")));
        m_appearance = std::make_unique<Appearance>(*m_prefs, m_theme);

        m_server = new devserver::DevServer(this);
        m_server->store().passwordRounds = 100;
        devserver::seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        // The file id comes from the seeded data, so it is looked up by emoji name. If several
        // guilds had that name, the last one visited would win.
        for (const auto &[id, guild] : m_server->store().guilds) {
            for (const auto &emoji : guild.emojis) {
                if (emoji.name == QLatin1String("orvell_party"))
                    m_partyId = emoji.fileId;
            }
        }
        QVERIFY(ApiClient::isFileId(m_partyId));
        m_api = std::make_unique<ApiClient>();
        m_api->setBaseUrl(m_server->baseUrl().toString());
        // login needs the base URL set above; the first part of its result is the token for the
        // requests that follow.
        m_api->setToken(test::await(m_api->login("anna", kPassword)).first);
        AuthImage::setClientSource([this] { return m_api.get(); });

        RichTextViews *views = RichTextViews::global();
        // Ids 2 and 7 have names and any other id gets the fallback, which looks() expects in its
        // third mention. The second source returns 7, the id named Анна.
        views->setSources(
            [](qint64 userId, std::optional<qint64>) {
                return userId == 7   ? QStringLiteral("Анна")
                       : userId == 2 ? QStringLiteral("Борис")
                                     : QStringLiteral("Неизвестный");
            },
            [] { return qint64(7); });
        views->setOpener([this](const QUrl &url) { m_opened.append(url.toString()); });
    }

    // The client source captures this, so it must not outlive the test object. m_appearance goes
    // while the preferences and theme it was built from still exist.
    void cleanupTestCase()
    {
        AuthImage::setClientSource({});
        RichTextViews::global()->setSources({}, {});
        m_appearance.reset();
        Theme::setGlobal(nullptr);
    }

    void looks_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void looks()
    {
        QFETCH(bool, light);
        // Made before the page and read after page.reset(), so warnings from loading and from
        // teardown both count.
        test::QmlWarningGuard guard;
        m_appearance->setLight(light);
        auto page = open();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));

        // The custom emoji arrive and sit on their places, inside their text.
        const QList<QQuickItem *> all = images(page->window->contentItem());
        // Checked before the loop, which would pass without testing anything on an empty list.
        QCOMPARE(all.size(), 4); // mentions, two in the emoji-only line, the EmojiText
        for (QQuickItem *image : all)
            QTRY_VERIFY(image->property("ready").toBool());
        QQuickItem *mentions = textOf(*page, "mentions");
        QQuickItem *inMentions = images(mentions).value(0);
        QVERIFY(inMentions);
        // In the text view's own coordinates, so the box can be held against its width and height.
        const QRectF box = inMentions->mapRectToItem(mentions, inMentions->boundingRect());
        QVERIFY2(box.left() > 0 && box.right() < mentions->width() && box.top() >= 0 &&
                     box.bottom() <= mentions->height(),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        // 1.45 * 15 = 21.75 for an emoji within a sentence; on a line of emoji alone it is 48.
        QCOMPARE(box.width(), 1.45 * 15);
        QCOMPARE(images(textOf(*page, "emojiOnly")).value(0)->width(), 48.0);

        // What another user wrote is shown as written.
        QCOMPARE(plainText(textOf(*page, "injected")),
                 QStringLiteral("<img src=x> <a href=\"file:///etc/passwd\">тык</a> &amp; "
                                "<script>1</script>"));
        // The expected string is exactly 28 characters long, so whatever follows the mentions is
        // not compared.
        QCOMPARE(plainText(textOf(*page, "mentions")).left(28),
                 QStringLiteral("@Анна, @Борис и @Неизвестный"));

        test::saveScreenshot(page->window, light ? QStringLiteral("message-text-light")
                                                 : QStringLiteral("message-text-dark"));
        const QStringList marked = test::textsNotPlain(page->window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        page.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void taps()
    {
        test::QmlWarningGuard guard;
        // The last row of looks() leaves the light theme on.
        m_appearance->setLight(false);
        auto page = open();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));

        // The link, without the ")." after it.
        QQuickItem *styled = textOf(*page, "styled");
        // Must be above 0, so a link that is missing (-1) or opens the text (0) fails. Two further
        // on is still inside "https".
        const int link = static_cast<int>(plainText(styled).indexOf(QLatin1String("https")));
        QVERIFY(link > 0);
        m_opened.clear();
        QTest::mouseClick(page->window, Qt::LeftButton, {}, pointAt(styled, link + 2));
        QTRY_COMPARE(m_opened, QStringList{QStringLiteral("https://example.com/a_b")});

        // A spoiler in a sentence: revealed for good by a tap; another tap does nothing.
        QQuickItem *sentence = textOf(*page, "inlineSpoiler");
        const int hidden = static_cast<int>(plainText(sentence).indexOf(QStringLiteral("все")));
        QTest::mouseClick(page->window, Qt::LeftButton, {}, pointAt(sentence, hidden + 1));
        // The property holds a JavaScript array, so its length is read through QJSValue, afresh on
        // each call because QTRY_COMPARE polls it.
        const auto revealed = [sentence] {
            return sentence->property("revealed").value<QJSValue>().property("length").toInt();
        };
        QTRY_COMPARE(revealed(), 1);
        // Waits for the reveal to end before the text is checked and tapped again.
        QTRY_COMPARE(sentence->property("revealing").toInt(), -1);
        // No longer a link: another tap reveals nothing more.
        QVERIFY(!sentence->property("text").toString().contains(QLatin1String("spoiler:")));
        QTest::mouseClick(page->window, Qt::LeftButton, {}, pointAt(sentence, hidden + 1));
        // The count is already 1, so polling would pass at once; a fixed wait gives a wrong second
        // reveal time to show.
        QTest::qWait(50);
        QCOMPARE(revealed(), 1);
        // A list hands the view another message: that one starts hidden.
        page->item("inlineSpoiler")->setProperty("key", 42);
        // Compared without waiting: the reset has to happen as soon as the key changes.
        QCOMPARE(revealed(), 0);

        // The edited marker after the text, and the one on its own line after a code block.
        const int marker =
            static_cast<int>(plainText(sentence).indexOf(QStringLiteral("(изменено)")));
        QVERIFY(marker > hidden);
        QTest::mouseClick(page->window, Qt::LeftButton, {}, pointAt(sentence, marker + 2));
        // The window's counter runs on through the test, so the second marker below brings it to
        // 2.
        QTRY_COMPARE(page->window->property("editsOpened").toInt(), 1);
        QQuickItem *afterCode = textOf(*page, "code", 2);
        QVERIFY(afterCode);
        QCOMPARE(plainText(afterCode).trimmed().right(10), QStringLiteral("(изменено)"));
        // Counted from the end: with nothing after the closing bracket, size - 4 is the last "е"
        // of the marker.
        QTest::mouseClick(page->window, Qt::LeftButton, {},
                          pointAt(afterCode, static_cast<int>(plainText(afterCode).size()) - 4));
        QTRY_COMPARE(page->window->property("editsOpened").toInt(), 2);

        // A message that is only a spoiler.
        QQuickItem *lone = page->item("loneSpoiler");
        // Here the spoiler is an item of its own with a boolean revealed, not an entry in the text
        // view's array.
        const QList<QQuickItem *> spoilers = itemsNamed(lone, "spoiler");
        QCOMPARE(spoilers.size(), 1);
        QVERIFY(!spoilers.front()->property("revealed").toBool());
        QTest::mouseClick(page->window, Qt::LeftButton, {},
                          spoilers.front()->mapToScene({10, 8}).toPoint());
        QTRY_VERIFY(spoilers.front()->property("revealed").toBool());

        // Still only the link from the first tap: neither spoilers nor markers went through the
        // opener.
        QVERIFY(m_opened.size() == 1);
        page.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

QTEST_MAIN(TestMessageText)
#include "tst_message_text.moc"
