/*
 * Plays one long scenario in the client's window, finding items by object name and checking
 * results on screen and in the local service's own store. Qt Test runs the private slots in the
 * order they are declared, and they share one window and one store, so later steps lean on what
 * earlier ones left: the open dialog and tab, the removed members, the audit records. Small
 * helpers sign in, open and close the dialog and switch tabs, while club() reaches the stored
 * server directly. A step that is moved or run alone needs that state set up again.
 */
#include "client_window.h"

#include <QImage>
#include <QtQml/qqmlextensionplugin.h>

// QML modules linked statically need their plugins imported by name, or the linker may drop them
// and the QML imports fail at run time. The macro has to stand at global scope.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// A server's settings window in the client's window against the local service: the owner
// renames the server, makes a role and gives it, kicks, bans and unbans, uploads an emoji and
// uses it, and reads the audit log filtered and paged; then a moderator sees only the tabs and
// buttons their rights open.
class TestServerSettingsFlow : public QObject {
    Q_OBJECT

    test::ClientWindow m_ui;

    // Finds the demo server by its invite code, because the first test changes its name. The
    // result is a reference into the live store, so each call sees the current state. A missing
    // server ends the whole run through qFatal, which is why no return follows the loop.
    devserver::Guild &club()
    {
        for (auto &[id, guild] : m_ui.service.store().guilds) {
            if (guild.inviteCode == QLatin1String("orvell"))
                return guild;
        }
        qFatal("the demo server is missing");
    }

    // Reads the tab labels from the list's model instead of its delegates, so a row that is
    // scrolled out of view still counts. It returns a list and therefore can't use QVERIFY, which
    // returns nothing; a missing list or model gives an empty list, which fails the callers' exact
    // comparisons.
    QStringList navigation()
    {
        QStringList labels;
        QQuickItem *list = m_ui.shown(QStringLiteral("settingsNavigation"));
        if (!list)
            return labels;
        auto *model =
            qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
        if (!model)
            return labels;
        // QHash::key searches by value, so this turns the role's name into the number that data()
        // wants.
        const int role = model->roleNames().key("label");
        for (int row = 0; row < model->rowCount(); ++row)
            labels << model->index(row, 0).data(role).toString();
        return labels;
    }

    // The label is the visible Russian text, since the navigation items' object names end in it.
    // The page has its own object name, and waiting for it lets the caller use the tab at once.
    void openTab(const QString &label, const QString &page)
    {
        CLICK(QStringLiteral("settingsNav-") + label);
        QTRY_VERIFY2(m_ui.shown(page), qPrintable(page));
    }

    // Accepts the open confirmation and waits until it is gone, so that the next click doesn't
    // land on the dialog.
    void confirm()
    {
        CLICK(QStringLiteral("confirmAction"));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("confirmDialog")));
    }

    // Must start with the server's header in reach, so another open dialog has to be closed first.
    // It doesn't choose a tab: the callers check or open the one they need.
    void openSettings()
    {
        CLICK(QStringLiteral("serverHeader"));
        CLICK(QStringLiteral("menuEntry-settings"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("serverSettings")));
        QTest::qWait(250); // the dialog's entrance
    }

    void closeSettings()
    {
        CLICK(QStringLiteral("settingsClose"));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("serverSettings")));
    }

    // Signs in and selects the demo server. The id comes from the service's store, but the server
    // object is the client's own, so the first check also proves that this user's client knows the
    // server. Waiting for the sidebar title makes sure the header is ready for openSettings().
    void signInAs(const QString &username)
    {
        QVERIFY(m_ui.signInAs(username));
        const GuildPtr guild = m_ui.state->guildById(club().id);
        QVERIFY(guild);
        m_ui.state->selectGuild(guild->id);
        QTRY_COMPARE(m_ui.text(QStringLiteral("sidebarTitle")), guild->name);
    }

    // The marked texts are joined into the failure message, so a failing run names the offending
    // ones.
    void checkPlain()
    {
        const QStringList marked = m_ui.marked();
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
    }

private slots:
    // Signs in as anna, the server's owner, whose session serves all the tests up to the
    // moderator's.
    void initTestCase()
    {
        QVERIFY(m_ui.open());
        signInAs(QStringLiteral("anna"));
    }

    void cleanupTestCase() { m_ui.close(); }

    void ownerRenamesTheServer()
    {
        // The guard lives as long as the test, and its warnings are read in the last line, so a
        // QML warning from any step in between fails the test.
        test::QmlWarningGuard guard;
        openSettings();
        // The owner gets all eight tabs. The comparison is exact, so adding, renaming or
        // reordering a tab means changing this list and the moderator's shorter one below.
        QCOMPARE(navigation(), (QStringList{"Обзор", "Роли", "Эмодзи", "Стикеры", "Звуки",
                                            "Участники", "Баны", "Журнал аудита"}));
        QVERIFY(m_ui.shown(QStringLiteral("overviewTab")));
        // The full size needs a window of at least 1092 × 792, that is 1060 + 2 × 16 by 760 + 2 ×
        // 16; in a smaller one the checks below fail.
        QQuickItem *shell = m_ui.shown(QStringLiteral("serverSettings"));
        // 16 from the window's edges, at most 1060 × 760.
        QCOMPARE(shell->width(), 1060.0);
        QCOMPARE(shell->height(), 760.0);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-overview"));
        checkPlain();

        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("overviewName")),
                              QStringLiteral("Orvell Club")));
        CLICK(QStringLiteral("overviewSave"));
        // The store is checked first, then the title, which shows that the new name also came back
        // to the open dialog.
        QTRY_COMPARE(club().name, QStringLiteral("Orvell Club"));
        QTRY_COMPARE(m_ui.text(QStringLiteral("settingsShellTitle")),
                     QStringLiteral("Orvell Club"));

        // A new icon, then none again.
        QTemporaryDir files;
        // The folder and the picture go when the test function returns, so the upload has to
        // finish inside it.
        const QString picture = files.filePath(QStringLiteral("icon.png"));
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(QColor(0x34, 0x98, 0xdb));
        QVERIFY(image.save(picture));
        // A copy, since club() refers to live data. The wait below works with or without an
        // earlier icon: from none, any id passes; from an existing one, only a different id does.
        const std::optional<QString> before = club().iconId;
        CLICK(QStringLiteral("overviewUploadIcon"));
        QVERIFY(m_ui.pickFile(picture));
        QTRY_VERIFY(club().iconId.has_value() && club().iconId != before);
        // The button has to be enabled again before the click below, or that click would do
        // nothing.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("overviewRemoveIcon"))->isEnabled());
        QTRY_VERIFY(m_ui.shown(QStringLiteral("overviewIcon")));
        CLICK(QStringLiteral("overviewRemoveIcon"));
        QTRY_VERIFY(!club().iconId.has_value());
        // With no icon left the button disappears altogether instead of being greyed out.
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("overviewRemoveIcon")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerMakesARoleAndGivesIt()
    {
        test::QmlWarningGuard guard;
        // The dialog is still open from the previous test, so no openSettings() is needed here.
        openTab(QStringLiteral("Роли"), QStringLiteral("rolesTab"));
        const int before = static_cast<int>(club().roles.size());
        CLICK(QStringLiteral("rolesCreate"));
        QTRY_COMPARE(static_cast<int>(club().roles.size()), before + 1);
        // A new role is appended to the store's list. Its id is kept because the name and the
        // position both change below.
        const qint64 roleId = club().roles.constLast().id;
        // The new role is the one being edited.
        QTRY_COMPARE(m_ui.labeledField(QStringLiteral("roleName"))->property("text").toString(),
                     QStringLiteral("Новая роль"));
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("roleName")),
                              QStringLiteral("Helpers")));
        // The swatch's object name carries the colour in decimal: 0x1ABC9C is 1752220, so this
        // clicks roleColor-1752220.
        CLICK(QStringLiteral("roleColor-") + QString::number(0x1ABC9C));
        // The number is the permission's bit value. The stored role must later equal exactly 8,
        // which also shows that a new role starts with no other permission.
        CLICK(QStringLiteral("rolePermission-8"));
        CLICK(QStringLiteral("roleRaise"));
        QTest::qWait(100);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-roles"));
        // Looks the role up by id on every call and returns a copy, so the retrying checks see
        // fresh data and hold no reference into a list that may change.
        const auto stored = [this, roleId]() -> std::optional<devserver::Role> {
            for (const devserver::Role &role : club().roles) {
                if (role.id == roleId)
                    return role;
            }
            return std::nullopt;
        };
        // Read after the raise button was clicked but before saving, so it is still the old
        // position in the store.
        const int position = stored()->position;
        // Nothing is sent before saving.
        QCOMPARE(stored()->name, QStringLiteral("Новая роль"));
        // Sends the name, colour, permission and position together; once the name has arrived, the
        // other fields are compared without waiting.
        CLICK(QStringLiteral("roleSave"));
        QTRY_COMPARE(stored()->name, QStringLiteral("Helpers"));
        QCOMPARE(stored()->permissions, 8);
        QCOMPARE(stored()->color, 0x1ABC9C);
        // A role that began at position 0 passes here whether or not it moved.
        QVERIFY(stored()->position != position || position == 0);

        // Given to a member from the members page.
        openTab(QStringLiteral("Участники"), QStringLiteral("adminMembersTab"));
        const qint64 grisha = m_ui.service.userId(QStringLiteral("grisha"));
        // Member rows are named by login, role rows by role name, so the next click works only
        // because the rename to Helpers was saved.
        CLICK(QStringLiteral("adminMemberRoles-grisha"));
        CLICK(QStringLiteral("roleRow-Helpers"));
        QTRY_VERIFY(club().members.at(grisha).roleIds.contains(roleId));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerKicksBansAndUnbans()
    {
        test::QmlWarningGuard guard;
        // The members tab was left open by the previous test; without it the two negative checks
        // below would pass for no reason.
        QVERIFY(m_ui.shown(QStringLiteral("adminMembersTab")));
        // The owner's own row has neither button.
        QVERIFY(!m_ui.shown(QStringLiteral("adminMemberKick-anna")));
        QVERIFY(!m_ui.shown(QStringLiteral("adminMemberBan-anna")));
        const qint64 ilya = m_ui.service.userId(QStringLiteral("ilya"));
        const qint64 dasha = m_ui.service.userId(QStringLiteral("dasha"));

        // Search by login in another case.
        QVERIFY(m_ui.typeInto(m_ui.shown(QStringLiteral("adminMembersSearch")),
                              QStringLiteral("ILYA")));
        // Waiting for a row that doesn't match to vanish proves that the filter has been applied;
        // only then does finding ilya's row mean anything.
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("adminMember-dasha")));
        QVERIFY(m_ui.shown(QStringLiteral("adminMember-ilya")));
        CLICK(QStringLiteral("adminMemberKick-ilya"));
        // Waits for the dialog here, before confirm(), so that the screenshot shows it.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("confirmDialog")));
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-kick"));
        confirm();
        QTRY_VERIFY(!club().members.contains(ilya));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("adminMember-ilya")));

        // Clears the filter, which would otherwise keep dasha's row hidden from the next click.
        QVERIFY(m_ui.typeInto(m_ui.shown(QStringLiteral("adminMembersSearch")), QString()));
        CLICK(QStringLiteral("adminMemberBan-dasha"));
        confirm();
        QTRY_VERIFY(club().bans.contains(dasha));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("adminMember-dasha")));
        QTest::qWait(100);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-members"));
        checkPlain();

        openTab(QStringLiteral("Баны"), QStringLiteral("bansTab"));
        // Rows on this page are named by display name, not by login as on the members page.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("ban-Дарья Лебедева")));
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-bans"));
        CLICK(QStringLiteral("unban-Дарья Лебедева"));
        QTRY_VERIFY(!club().bans.contains(dasha));
        // The empty state appears only if this was the server's sole ban, so an earlier step that
        // leaves another ban behind would break it.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("bansEmpty")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerUploadsAnEmojiAndUsesIt()
    {
        test::QmlWarningGuard guard;
        openTab(QStringLiteral("Эмодзи"), QStringLiteral("emojiTab"));
        QTemporaryDir files;
        // The name is chosen to exercise the suggestion checked below: Party Time! becomes
        // party_time, in lower case, with the space as an underscore and the exclamation mark
        // dropped.
        const QString picture = files.filePath(QStringLiteral("Party Time!.png"));
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor(0xff, 0xcc, 0x4d));
        QVERIFY(image.save(picture));

        CLICK(QStringLiteral("emojiUpload"));
        QVERIFY(m_ui.pickFile(picture));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("textFormDialog")));
        QQuickItem *field = m_ui.labeledField(QStringLiteral("textFormField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("party_time"));
        CLICK(QStringLiteral("textFormSubmit"));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("textFormDialog")));
        // Returns a copy from a fresh search on each call, so it can be polled until the upload
        // reaches the store and read again for the file id later.
        const auto emoji = [this]() -> std::optional<devserver::Emoji> {
            for (const devserver::Emoji &e : club().emojis) {
                if (e.name == QLatin1String("party_time"))
                    return e;
            }
            return std::nullopt;
        };
        QTRY_VERIFY(emoji().has_value());
        QTRY_VERIFY(m_ui.shown(QStringLiteral("emojiRow-party_time")));
        QTest::qWait(150);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-emoji"));
        // The composer lies under the dialog and can't be clicked until it is closed.
        closeSettings();

        // Written as :party_time: in a message, it leaves as the server's emoji.
        const devserver::Channel &lobby = m_ui.service.channel(QStringLiteral("общий"));
        // The lobby comes from the service's store and the selected channel from the client's
        // state; the id links the two.
        m_ui.state->selectChannel(*m_ui.state->channelById(lobby.id));
        QQuickItem *composer = nullptr;
        // The assignment inside the check is intended: each retry looks the field up again and
        // keeps the result for the steps below.
        QTRY_VERIFY((composer = m_ui.shown(QStringLiteral("composerField"))));
        m_ui.click(composer);
        QTRY_VERIFY(composer->hasActiveFocus());
        // Sends one key event per character, with the text in the event and no real key code, so
        // the field receives it as typing and not as a property being set.
        for (const QChar c : QStringLiteral("hi :party_time: "))
            QTest::sendKeyEvent(QTest::Click, m_ui.window, Qt::Key_unknown, QString(c), {});
        QTest::keyClick(m_ui.window, Qt::Key_Return);
        // The stored form carries the file id as well as the name, so for an id of abc the message
        // must contain <:party_time:abc>.
        const QString token = QStringLiteral("<:party_time:") + emoji()->fileId + u'>';
        // Fetches the channel anew on each poll and looks only at its newest message. It tests for
        // the token inside the content, because the word typed before it is sent too.
        const auto sent = [&] {
            const devserver::Channel &channel = m_ui.service.channel(QStringLiteral("общий"));
            return !channel.messages.empty() && channel.messages.back().content.contains(token);
        };
        QTRY_VERIFY_WITH_TIMEOUT(sent(), 5000);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerReadsTheAuditLog()
    {
        test::QmlWarningGuard guard;
        // Enough history for more than one page.
        const qint64 anna = m_ui.service.userId(QStringLiteral("anna"));
        // Writes 60 records straight into the store, before the page first loads. With pages of 50
        // that leaves at least 10 for a second one. Their target is a channel, so the members
        // filter below must hide them all.
        for (int i = 0; i < 60; ++i) {
            m_ui.service.store().audit(club().id, anna, QStringLiteral("channel_update"),
                                       QStringLiteral("channel"), std::nullopt,
                                       QStringLiteral("канал-%1").arg(i));
        }
        openSettings();
        openTab(QStringLiteral("Журнал аудита"), QStringLiteral("auditLogTab"));
        // The button shows that the service has more records than the first page holds.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("auditMore")));
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-audit"));
        checkPlain();
        QQuickItem *list = m_ui.shown(QStringLiteral("auditList"));
        QVERIFY(list);
        auto *model =
            qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
        QVERIFY(model);
        // Exactly one full page; the number has to follow the page size if that changes.
        QCOMPARE(model->rowCount(), 50);
        // The next page.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // The view was scrolled to its end first, because the button sits after the last row.
        CLICK(QStringLiteral("auditMore"));
        QTRY_VERIFY(model->rowCount() > 50);

        // Members only: the kick and the ban of the earlier steps, newest first.
        CLICK(QStringLiteral("auditFilter"));
        CLICK(QStringLiteral("auditFilter-Участники"));
        // More than 0 rules out the moment when the list is empty, and fewer than 10 rules out the
        // old rows, since the seeded channel records alone are 60.
        QTRY_VERIFY(model->rowCount() > 0 && model->rowCount() < 10);
        const int sentence = model->roleNames().key("sentence");
        QStringList sentences;
        for (int row = 0; row < model->rowCount(); ++row)
            sentences << model->index(row, 0).data(sentence).toString();
        // Depends on ownerKicksBansAndUnbans() having run, as it made the kick, ban and unban
        // records looked for here.
        QVERIFY2(sentences.contains(QStringLiteral("выгнал(а) Илья")),
                 qPrintable(sentences.join('|')));
        QVERIFY(sentences.contains(QStringLiteral("забанил(а) Дарья Лебедева")));
        QVERIFY(sentences.contains(QStringLiteral("разбанил(а) Дарья Лебедева")));
        QTest::qWait(150);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-audit-members"));
        closeSettings();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // On a phone the tabs are a list of pages over the whole window.
    void phoneShowsTheTabsAsPages()
    {
        test::QmlWarningGuard guard;
        // The minimum has to go down first: with the usual minimum width of 940 the window could
        // not become 600 wide.
        m_ui.window->setMinimumSize(QSize(360, 560));
        m_ui.window->resize(600, 800);
        QTRY_VERIFY(m_ui.shown(QStringLiteral("phoneLayout")));
        // From the open channel back to the server's channel list.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("phoneMainPage")) ||
                    m_ui.shown(QStringLiteral("phoneListPage")));
        // Which page shows depends on whether a channel was open, so the step back is made only
        // from the channel's page.
        if (m_ui.shown(QStringLiteral("phoneMainPage")))
            CLICK(QStringLiteral("channelBack"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("phoneListPage")));
        CLICK(QStringLiteral("serverHeader"));
        CLICK(QStringLiteral("menuEntry-settings"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("phoneTabs")));
        // Compared with the window's content and not with a number, so it holds at any phone
        // width.
        QCOMPARE(m_ui.shown(QStringLiteral("phoneTabs"))->width(),
                 m_ui.window->contentItem()->width());
        QTest::qWait(250);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-phone"));
        CLICK(QStringLiteral("phoneTab-Участники"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("adminMembersTab")));
        QTest::qWait(150);
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-phone-members"));
        // Pressed on a tab's page, one Escape closes the settings altogether instead of going back
        // to the list of tabs.
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("serverSettings")));
        // Puts the desktop size back for the next test, which uses the side navigation.
        m_ui.window->setMinimumSize(QSize(940, 560));
        m_ui.window->resize(1280, 820);
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("phoneLayout")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A moderator: kick, ban and the audit log through one role, emoji through another.
    void moderatorSeesWhatTheirRightsOpen()
    {
        test::QmlWarningGuard guard;
        // The same window is used for the second user, so the owner's session has to be fully over
        // before signing in again.
        m_ui.state->logout();
        QTRY_VERIFY(m_ui.state->phase() == AppState::AppPhase::loggedOut);
        signInAs(QStringLiteral("boris"));
        openSettings();
        // The owner's list without the overview and the roles, which these rights don't open.
        QCOMPARE(navigation(),
                 (QStringList{"Эмодзи", "Стикеры", "Звуки", "Участники", "Баны", "Журнал аудита"}));
        // The first tab open: the emoji page.
        QVERIFY(m_ui.shown(QStringLiteral("emojiTab")));
        openTab(QStringLiteral("Участники"), QStringLiteral("adminMembersTab"));
        // No role menu without the right; never the owner's or one's own row.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("adminMember-vera")));
        QVERIFY(!m_ui.shown(QStringLiteral("adminMemberRoles-vera")));
        QVERIFY(m_ui.shown(QStringLiteral("adminMemberKick-vera")));
        QVERIFY(m_ui.shown(QStringLiteral("adminMemberBan-vera")));
        QVERIFY(!m_ui.shown(QStringLiteral("adminMemberKick-anna")));
        QVERIFY(!m_ui.shown(QStringLiteral("adminMemberKick-boris")));
        test::saveScreenshot(m_ui.window, QStringLiteral("server-settings-moderator"));

        // The moderator role loses the audit right while its page is open: the page closes and
        // its neighbour opens.
        openTab(QStringLiteral("Журнал аудита"), QStringLiteral("auditLogTab"));
        // The window now belongs to boris, so the owner's changes go straight to the service's API
        // with anna's token.
        const QString token = m_ui.service.token(QStringLiteral("anna"));
        // Stays 0 if no role has the name; the request then addresses role 0, and the status check
        // fails.
        qint64 moderator = 0;
        // as_const keeps the loop from detaching, and so copying, the store's shared list.
        for (const devserver::Role &role : std::as_const(club().roles)) {
            if (role.name == QStringLiteral("Модератор"))
                moderator = role.id;
        }
        // 8 | 16 | 32 is 56, which leaves out bit 256, the audit right that is checked next.
        QCOMPARE(m_ui.service.api()
                     .call("PATCH", QStringLiteral("/api/roles/%1").arg(moderator),
                           QJsonObject{{"permissions", 8 | 16 | 32}}, token)
                     .status,
                 200);
        // Tests the single bit, because the user's permissions also include those of their other
        // role. The client sent no request itself, so this waits for the service's change to reach
        // it.
        QTRY_VERIFY_WITH_TIMEOUT((m_ui.state->guildById(club().id)->permissions & 256) == 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!navigation().contains(QStringLiteral("Журнал аудита")), 5000);
        // Bans stand directly before the audit log in the navigation, so that page takes over.
        QTRY_VERIFY(m_ui.shown(QStringLiteral("bansTab")));

        // The owner deletes the server: the window closes itself.
        const int deleted =
            m_ui.service.api()
                .call("DELETE", QStringLiteral("/api/guilds/%1").arg(club().id), {}, token)
                .status;
        // Nothing may call club() after this point: the server is gone, and the lookup would end
        // the run.
        QVERIFY(deleted == 200 || deleted == 204);
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.shown(QStringLiteral("serverSettings")), 5000);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

// Supplies main(). The moc file is included below because the Q_OBJECT class is declared in a
// source file and not in a header.
QTEST_MAIN(TestServerSettingsFlow)
#include "tst_server_settings_flow.moc"
