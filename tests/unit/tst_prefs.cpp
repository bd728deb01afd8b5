#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "task_runner.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvell;
using orvell::test::await;

namespace {

// Appears both in the file name, test.json, and in the credential key, token.test, that the tests
// look up directly.
const QString kProfile = QStringLiteral("test");
// Two digit groups of eight and six, then an optional number for files set aside within the same
// second. The anchors make the whole name match, not just a part.
const QRegularExpression kBrokenName(QStringLiteral(R"(^test\.broken-\d{8}-\d{6}(-\d+)?\.json$)"));

// Every log line of the test run, to prove that no secret ever reaches one.
QStringList g_log;

// Qt takes a plain function pointer as message handler, which is why the lines go to a global
// list. Messages are not passed on to the earlier handler, and the list has no lock, so logging
// has to come from one thread at a time.
void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int logLinesWith(const QString &text)
{
    return int(std::count_if(g_log.cbegin(), g_log.cend(),
                             [&](const QString &line) { return line.contains(text); }));
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Tests that care
// about the difference check for existence separately.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the permission bits and drops the file type, so the result compares directly with
// values such as 0600. A failed stat gives -1, which equals no mode. Links are followed.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Broken JSON, a list or a missing file all come out as an empty object, so a comparison with
// QJsonObject() means that no keys were found.
QJsonObject fileObject(const QString &path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

// A failed check in here marks the test as failed but returns only from this helper; the caller
// goes on. The file is closed on return, so the bytes are there for the store opened next.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Refuses everything, like a machine without a reachable credential store.
class FailingSecretStore : public SecretStore {
public:
    // The co_return that is not reached still matters: it makes the function a coroutine, so the
    // exception is kept in the task and comes out where the task is awaited. Without it the call
    // itself would throw.
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw SecretStoreError(QStringLiteral("no credential store on this bus"));
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString value) override
    {
        // A backend that quotes what it was given must still not leak it into the log.
        throw SecretStoreError(QStringLiteral("cannot store \"%1\"").arg(value));
        co_return;
    }
    QCoro::Task<void> remove(QString) override
    {
        throw SecretStoreError(QStringLiteral("no credential store on this bus"));
        co_return;
    }
};

// Each operation takes less time than the one before, so operations run side by side would
// finish in reverse order.
class SlowSecretStore : public SecretStore {
public:
    // The contents are shared with the test, which can still look into them after the store has
    // been handed over to Prefs.
    explicit SlowSecretStore(std::shared_ptr<MemorySecretStore::Contents> contents)
        : m_backing(std::move(contents))
    {}

    // The strings are taken by value because the coroutine goes on after the call has returned; a
    // reference could point at a caller's string that is already gone.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await pause();
        auto value = co_await m_backing.read(key);
        // pause() raised the counter, and it falls only after the backing store is done, so an
        // operation counts as running for its whole length.
        --running;
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await pause();
        co_await m_backing.write(key, value);
        --running;
    }
    QCoro::Task<void> remove(QString key) override
    {
        co_await pause();
        co_await m_backing.remove(key);
        --running;
    }

    int running = 0;
    // Stays at 1 when operations take turns. Two that overlap would raise it to 2, and it does not
    // fall again.
    int mostRunning = 0;

private:
    // Counts the operation in, then waits. The delays run 60, 45, 30, 15 and then 0 ms.
    QCoro::Task<void> pause()
    {
        ++running;
        mostRunning = std::max(mostRunning, running);
        // The delay is taken and lowered before the coroutine suspends, so an operation that
        // starts during the wait already gets the shorter one.
        const int delay = m_nextDelay;
        m_nextDelay = std::max(0, m_nextDelay - 15);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    }

    MemorySecretStore m_backing;
    int m_nextDelay = 60;
};

// No value becomes an invalid variant, which a test row can state as an expectation and which
// differs from an empty string.
QVariant optionalVariant(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The variant keeps the full 64-bit type, so a large id is compared without passing through a
// double.
QVariant optionalVariant(const std::optional<qint64> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Reads one preference through its accessor; none is an invalid variant.
QVariant readPref(const Prefs &prefs, const QString &name)
{
    // The names are those in the accessor column of typedReads_data. A name with a number in
    // brackets has that argument fixed in its reader: lastChannel(5) asks for guild 5 and no
    // other. The table is built on the first call and then reused.
    static const QHash<QString, std::function<QVariant(const Prefs &)>> readers = {
        {"serverUrl", [](const Prefs &p) { return optionalVariant(p.serverUrl()); }},
        {"lastGuild", [](const Prefs &p) { return optionalVariant(p.lastGuild()); }},
        {"lastChannel(5)", [](const Prefs &p) { return optionalVariant(p.lastChannel(5)); }},
        {"draft(7)", [](const Prefs &p) { return optionalVariant(p.draft(7)); }},
        {"userVolume(9)", [](const Prefs &p) { return QVariant(p.userVolume(9)); }},
        {"theme", [](const Prefs &p) { return QVariant(p.theme()); }},
        {"uiScale", [](const Prefs &p) { return QVariant(p.uiScale()); }},
        {"reduceMotion", [](const Prefs &p) { return QVariant(p.reduceMotion()); }},
        {"recentEmoji", [](const Prefs &p) { return QVariant(p.recentEmoji()); }},
        {"autoplayVideo", [](const Prefs &p) { return QVariant(p.autoplayVideo()); }},
        {"compressPhotos", [](const Prefs &p) { return QVariant(p.compressPhotos()); }},
        {"desktopNotifications", [](const Prefs &p) { return QVariant(p.desktopNotifications()); }},
        {"closeToTray", [](const Prefs &p) { return QVariant(p.closeToTray()); }},
        {"soundsEnabled", [](const Prefs &p) { return QVariant(p.soundsEnabled()); }},
        {"soundVolume", [](const Prefs &p) { return QVariant(p.soundVolume()); }},
        {"soundboardVolume", [](const Prefs &p) { return QVariant(p.soundboardVolume()); }},
        {"pttEnabled", [](const Prefs &p) { return QVariant(p.pttEnabled()); }},
        {"pttKey", [](const Prefs &p) { return QVariant(p.pttKey()); }},
        {"musicMode", [](const Prefs &p) { return QVariant(p.musicMode()); }},
        {"audioInputId", [](const Prefs &p) { return optionalVariant(p.audioInputId()); }},
        {"audioOutputId", [](const Prefs &p) { return optionalVariant(p.audioOutputId()); }},
        {"videoInputId", [](const Prefs &p) { return optionalVariant(p.videoInputId()); }},
        {"videoCodec", [](const Prefs &p) { return QVariant(p.videoCodec()); }},
        {"videoDataSaver", [](const Prefs &p) { return QVariant(p.videoDataSaver()); }},
        {"echoCancellation", [](const Prefs &p) { return QVariant(p.echoCancellation()); }},
        {"noiseSuppression", [](const Prefs &p) { return QVariant(p.noiseSuppression()); }},
        {"autoGainControl", [](const Prefs &p) { return QVariant(p.autoGainControl()); }},
        {"shareQuality", [](const Prefs &p) { return optionalVariant(p.shareQuality()); }},
    };
    // A misspelt name has to stop the run. An invalid variant returned instead would equal the
    // expectation of the rows that look for no value.
    const auto reader = readers.constFind(name);
    if (reader == readers.constEnd())
        qFatal("no reader for %s", qPrintable(name));
    return (*reader)(prefs);
}

} // namespace

// init() and cleanup() run around every test row, so rows share neither files nor log lines.
// Objects local to a test are destroyed before cleanup(), so whatever they write on closing still
// finds the folder in place.
class TestPrefs : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run, unlike m_dir, because the QSettings search path is set just once.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the handler that init() replaced, for cleanup() to put back.
    QtMessageHandler m_previousHandler = nullptr;

    QString dir() const { return m_dir->path(); }
    QString profilePath(const QString &profile = kProfile) const
    {
        return QDir(dir()).filePath(profile + QStringLiteral(".json"));
    }

    std::unique_ptr<Prefs> loadPrefs(std::unique_ptr<SecretStore> secrets,
                                     const QString &profile = kProfile)
    {
        // The store is opened before load starts, so the file has been read or created by then.
        // await drives the coroutine to its end and hands back the finished Prefs.
        return await(Prefs::load(std::move(secrets), PrefsStore::open(dir(), profile)));
    }

    std::unique_ptr<Prefs> loadPrefsFrom(const QByteArray &fileText)
    {
        // The file has to be there before the store opens, as it is read at that moment.
        writeFile(profilePath(), fileText);
        return loadPrefs(std::make_unique<MemorySecretStore>());
    }

    // Everything in the folder other than the profile's file.
    QStringList otherFiles() const
    {
        // Folders are listed along with files, so a folder that a test puts in the way shows up as
        // well.
        QStringList names = QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.removeAll(kProfile + QStringLiteral(".json"));
        return names;
    }

    QStringList brokenFiles() const
    {
        return QDir(dir()).entryList({kProfile + QStringLiteral(".broken-*")}, QDir::Files);
    }

    void clearPreviousRelease()
    {
        // Organisation and application name must match those the import test writes under, or old
        // values would survive into the next test. sync() puts the cleared state on disk at once.
        QSettings settings(QStringLiteral("Orvell"), QStringLiteral("Orvell"));
        settings.clear();
        settings.sync();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The previous release's settings live in a throw-away folder, never in the real home.
        QVERIFY(m_settingsDir.isValid());
        // Affects only QSettings objects made afterwards, so it has to happen before the first
        // init(). Both formats are redirected, whichever one a QSettings object uses.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Clearing comes before the log is emptied and the handler installed, so messages from the
        // preparation are not counted by a test.
        clearPreviousRelease();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(keepLog);
    }

    void cleanup()
    {
        // Runs after a failed test too, so a failure does not leave the capturing handler in place
        // for the next one.
        qInstallMessageHandler(m_previousHandler);
        m_dir.reset();
    }

    void profileName_data()
    {
        // Tells an unset variable from one set to nothing; an empty value alone could not express
        // both.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("unset") << false << QByteArray() << "default";
        QTest::newRow("empty") << true << QByteArray() << "default";
        QTest::newRow("blanks only") << true << QByteArray("   ") << "default";
        QTest::newRow("plain") << true << QByteArray("work") << "work";
        QTest::newRow("all allowed characters") << true << QByteArray("Az09_-") << "Az09_-";
        // Blanks and tabs at the ends are dropped before the name is judged, so this one passes.
        QTest::newRow("trimmed") << true << QByteArray("  second\t") << "second";
        QTest::newRow("32 characters") << true << QByteArray(32, 'a') << QString(32, 'a');
        // One character over the limit of 32 refuses the whole name. It is not cut to length,
        // which could make two long names share one profile.
        QTest::newRow("33 characters") << true << QByteArray(33, 'a') << "default";
        QTest::newRow("blank inside") << true << QByteArray("my work") << "default";
        // Neither a slash nor a dot is allowed, so a name from the environment cannot lead out of
        // the profiles folder or bring its own extension.
        QTest::newRow("path") << true << QByteArray("../work") << "default";
        QTest::newRow("dot") << true << QByteArray("work.json") << "default";
        // Trimming works on the ends only, so a line break in the middle remains and the name is
        // refused.
        QTest::newRow("newline inside") << true << QByteArray("a\nb") << "default";
        QTest::newRow("non-latin") << true << QByteArray("работа") << "default";
    }

    void profileName()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);

        const QByteArray saved = qgetenv("ORVELL_PROFILE");
        // Needed beside the saved value, because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        const bool wasSet = qEnvironmentVariableIsSet("ORVELL_PROFILE");
        if (set)
            qputenv("ORVELL_PROFILE", value);
        else
            qunsetenv("ORVELL_PROFILE");
        // The result is kept and the environment put back before the comparison. QCOMPARE returns
        // from the test on failure, and the changed variable would otherwise stay for the tests
        // that follow.
        const QString name = PrefsStore::profileName();
        if (wasSet)
            qputenv("ORVELL_PROFILE", saved);
        else
            qunsetenv("ORVELL_PROFILE");

        QCOMPARE(name, expected);
    }

    void fileNamedAfterProfile()
    {
        // None of these folders exists yet, so open() has to create the whole chain.
        const QString nested = QDir(dir()).filePath(QStringLiteral("a/b/profiles"));
        auto store = PrefsStore::open(nested, QStringLiteral("work"));
        QCOMPARE(store->filePath(), QDir(nested).filePath(QStringLiteral("work.json")));
        QVERIFY(QFile::exists(store->filePath()));

        // A name that is not a plain profile name never becomes part of a path.
        auto odd = PrefsStore::open(dir(), QStringLiteral("../escape"));
        // The odd name is replaced as a whole by the default profile, in the reported name as well
        // as in the path.
        QCOMPARE(odd->profile(), QStringLiteral("default"));
        QCOMPARE(odd->filePath(), profilePath(QStringLiteral("default")));
    }

    // Each row gives the file's text, the accessor to call and the value it must return. An absent
    // key gives the default, and so does a stored value of the wrong type, because no conversion
    // between types is attempted.
    void typedReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QVariant>("expected");

        const QByteArray empty = "{}";
        // An invalid variant, matching what optionalVariant makes of an accessor without a value.
        const QVariant none;
        // Defaults of every key.
        QTest::newRow("serverUrl default") << empty << "serverUrl" << none;
        QTest::newRow("lastGuild default") << empty << "lastGuild" << none;
        QTest::newRow("lastChannel default") << empty << "lastChannel(5)" << none;
        QTest::newRow("draft default") << empty << "draft(7)" << none;
        QTest::newRow("userVolume default") << empty << "userVolume(9)" << QVariant(1.0);
        QTest::newRow("theme default") << empty << "theme" << QVariant("dark");
        QTest::newRow("uiScale default") << empty << "uiScale" << QVariant(1.0);
        QTest::newRow("reduceMotion default") << empty << "reduceMotion" << QVariant(false);
        QTest::newRow("recentEmoji default") << empty << "recentEmoji" << QVariant(QStringList());
        QTest::newRow("autoplayVideo default") << empty << "autoplayVideo" << QVariant(true);
        QTest::newRow("compressPhotos default") << empty << "compressPhotos" << QVariant(true);
        QTest::newRow("desktopNotifications default")
            << empty << "desktopNotifications" << QVariant(true);
        QTest::newRow("closeToTray default") << empty << "closeToTray" << QVariant(true);
        QTest::newRow("soundsEnabled default") << empty << "soundsEnabled" << QVariant(true);
        QTest::newRow("soundVolume default") << empty << "soundVolume" << QVariant(0.6);
        QTest::newRow("soundboardVolume default") << empty << "soundboardVolume" << QVariant(0.7);
        QTest::newRow("pttEnabled default") << empty << "pttEnabled" << QVariant(false);
        QTest::newRow("pttKey default") << empty << "pttKey" << QVariant(192);
        QTest::newRow("musicMode default") << empty << "musicMode" << QVariant(false);
        QTest::newRow("audioInputId default") << empty << "audioInputId" << none;
        QTest::newRow("audioOutputId default") << empty << "audioOutputId" << none;
        QTest::newRow("videoInputId default") << empty << "videoInputId" << none;
        QTest::newRow("videoCodec default") << empty << "videoCodec" << QVariant("h264");
        QTest::newRow("videoDataSaver default") << empty << "videoDataSaver" << QVariant(false);
        QTest::newRow("echoCancellation default") << empty << "echoCancellation" << QVariant(true);
        QTest::newRow("noiseSuppression default") << empty << "noiseSuppression" << QVariant(true);
        QTest::newRow("autoGainControl default") << empty << "autoGainControl" << QVariant(true);
        QTest::newRow("shareQuality default") << empty << "shareQuality" << none;

        // Stored values of the right type.
        QTest::newRow("integral scale reads as real")
            << QByteArray(R"({"uiScale": 1})") << "uiScale" << QVariant(1.0);
        QTest::newRow("real scale")
            << QByteArray(R"({"uiScale": 1.25})") << "uiScale" << QVariant(1.25);
        // The file's key is volume. followed by the user's id, while the accessor is called
        // userVolume. JSON does not tell 2 from 2.0, so a whole number must be accepted as a real.
        QTest::newRow("integral volume")
            << QByteArray(R"({"volume.9": 2})") << "userVolume(9)" << QVariant(2.0);
        QTest::newRow("real volume")
            << QByteArray(R"({"volume.9": 0.25})") << "userVolume(9)" << QVariant(0.25);
        QTest::newRow("ptt key") << QByteArray(R"({"pttKey": 65})") << "pttKey" << QVariant(65);
        // Guild 0 is a real choice and must not be mistaken for having no last guild.
        QTest::newRow("home guild")
            << QByteArray(R"({"lastGuild": 0})") << "lastGuild" << QVariant::fromValue(qint64(0));
        // This number is 2^53 + 1, the first whole number a double cannot hold. Read through a
        // double it would come back as 9007199254740992.
        QTest::newRow("64-bit guild id")
            << QByteArray(R"({"lastGuild": 9007199254740993})") << "lastGuild"
            << QVariant::fromValue(qint64(9007199254740993LL));
        // The second key belongs to guild 6 and shows that the id is part of the lookup.
        QTest::newRow("last channel of a guild")
            << QByteArray(R"({"lastChannel.5": 42, "lastChannel.6": 43})") << "lastChannel(5)"
            << QVariant::fromValue(qint64(42));
        QTest::newRow("draft") << QByteArray(R"({"draft.7": "привет"})") << "draft(7)"
                               << QVariant("привет");
        // Inside the list the rule is looser than for single values: a number and a boolean are
        // turned into text instead of being dropped.
        QTest::newRow("emoji list as text")
            << QByteArray(R"({"recentEmoji": ["a", 1, true]})") << "recentEmoji"
            << QVariant(QStringList{"a", "1", "true"});
        // A stored false has to be told apart from a missing key, which would give true.
        QTest::newRow("false overrides a true default")
            << QByteArray(R"({"autoplayVideo": false})") << "autoplayVideo" << QVariant(false);
        QTest::newRow("codec") << QByteArray(R"({"videoCodec": "vp8"})") << "videoCodec"
                               << QVariant("vp8");
        QTest::newRow("device") << QByteArray(R"({"audioInputId": "mic-2"})") << "audioInputId"
                                << QVariant("mic-2");
        QTest::newRow("server") << QByteArray("{\"serverUrl\": \"https://chat.example\"}")
                                << "serverUrl" << QVariant("https://chat.example");

        // Stored values of another type read as absent.
        QTest::newRow("real ptt key is absent")
            << QByteArray(R"({"pttKey": 192.0})") << "pttKey" << QVariant(192);
        // The value is neither rounded nor cut to 65; the key falls back to its default of 192.
        QTest::newRow("fractional ptt key")
            << QByteArray(R"({"pttKey": 65.5})") << "pttKey" << QVariant(192);
        // 4294967361 is 2^32 + 65, so cutting it to 32 bits would give a believable 65. Out of
        // range has to mean absent.
        QTest::newRow("ptt key beyond int")
            << QByteArray(R"({"pttKey": 4294967361})") << "pttKey" << QVariant(192);
        QTest::newRow("real guild id")
            << QByteArray(R"({"lastGuild": 12.5})") << "lastGuild" << none;
        // Digits in a text are not parsed: the value has to be a JSON number.
        QTest::newRow("text guild id")
            << QByteArray(R"({"lastGuild": "12"})") << "lastGuild" << none;
        QTest::newRow("numeric theme")
            << QByteArray(R"({"theme": 1})") << "theme" << QVariant("dark");
        QTest::newRow("text boolean")
            << QByteArray(R"({"reduceMotion": "true"})") << "reduceMotion" << QVariant(false);
        // Zero is not taken for false. The default here is true, so such a conversion would be
        // visible.
        QTest::newRow("numeric boolean")
            << QByteArray(R"({"closeToTray": 0})") << "closeToTray" << QVariant(true);
        QTest::newRow("text volume")
            << QByteArray(R"({"soundVolume": "0.3"})") << "soundVolume" << QVariant(0.6);
        QTest::newRow("null device")
            << QByteArray(R"({"audioOutputId": null})") << "audioOutputId" << none;
        // The text becomes neither a list of one entry nor a list of letters; the result is the
        // empty default.
        QTest::newRow("emoji text instead of list")
            << QByteArray(R"({"recentEmoji": "abc"})") << "recentEmoji" << QVariant(QStringList());
        QTest::newRow("object draft")
            << QByteArray(R"({"draft.7": {"text": "x"}})") << "draft(7)" << none;
    }

    void typedReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, accessor);
        QFETCH(QVariant, expected);

        // The text goes through a real file and a full load, so parsing and type checks are
        // covered together.
        const auto prefs = loadPrefsFrom(file);
        QCOMPARE(readPref(*prefs, accessor), expected);
    }

    void valuesSurviveARestart()
    {
        {
            const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>());
            prefs->setServerUrl(QStringLiteral("https://chat.example"));
            // Zero is stored as a value; only std::nullopt removes the key.
            prefs->setLastGuild(0);
            // The same 2^53 + 1 as in the read test, this time to show that writing keeps all its
            // digits too.
            prefs->setLastChannel(5, 9007199254740993LL);
            prefs->setDraft(7, QStringLiteral("черновик"));
            prefs->setUserVolume(9, 0.5);
            prefs->setTheme(QStringLiteral("light"));
            prefs->setUiScale(1.0);
            prefs->setReduceMotion(true);
            prefs->setRecentEmoji({"😀", "👍"});
            prefs->setCloseToTray(false);
            prefs->setSoundVolume(0.25);
            prefs->setPttKey(65);
            prefs->setAudioInputId(QStringLiteral("mic-2"));
            prefs->setVideoCodec(QStringLiteral("vp8"));
            prefs->setShareQuality(QStringLiteral("high"));
        } // closing writes what is pending

        // The first Prefs is gone and the new credential store is empty, so whatever is read here
        // can only have come from the file.
        const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>());
        QCOMPARE(prefs->serverUrl(), QStringLiteral("https://chat.example"));
        QCOMPARE(prefs->lastGuild(), qint64(0));
        QCOMPARE(prefs->lastChannel(5), qint64(9007199254740993LL));
        QCOMPARE(prefs->draft(7), QStringLiteral("черновик"));
        QCOMPARE(prefs->userVolume(9), 0.5);
        QCOMPARE(prefs->theme(), QStringLiteral("light"));
        QCOMPARE(prefs->uiScale(), 1.0);
        QCOMPARE(prefs->reduceMotion(), true);
        QCOMPARE(prefs->recentEmoji(), QStringList({"😀", "👍"}));
        QCOMPARE(prefs->closeToTray(), false);
        QCOMPARE(prefs->soundVolume(), 0.25);
        QCOMPARE(prefs->pttKey(), 65);
        QCOMPARE(prefs->audioInputId(), QStringLiteral("mic-2"));
        QCOMPARE(prefs->videoCodec(), QStringLiteral("vp8"));
        QCOMPARE(prefs->shareQuality(), QStringLiteral("high"));
    }

    // The file holds only what differs from the defaults. Setting std::nullopt, or a volume equal
    // to its default of 1.0, takes the key out.
    void noneAndDefaultRemoveKeys()
    {
        const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>());
        prefs->setUserVolume(9, 0.5);
        prefs->setDraft(7, QStringLiteral("x"));
        prefs->setLastGuild(3);
        prefs->setAudioInputId(QStringLiteral("mic"));
        prefs->store().flush();
        // Four setters, four keys: this makes sure there is something to remove before the second
        // half begins.
        QCOMPARE(fileObject(profilePath()).size(), 4);

        prefs->setUserVolume(9, 1.0);
        prefs->setDraft(7, std::nullopt);
        prefs->setLastGuild(std::nullopt);
        prefs->setAudioInputId(std::nullopt);
        prefs->store().flush();

        // An empty object means the keys are gone, not stored as null or as the default value.
        QCOMPARE(fileObject(profilePath()), QJsonObject());
        QCOMPARE(prefs->userVolume(9), 1.0);
        QCOMPARE(prefs->draft(7), std::nullopt);
        QCOMPARE(prefs->lastGuild(), std::nullopt);
        QCOMPARE(prefs->audioInputId(), std::nullopt);
    }

    // The top level has to be a JSON object. Valid JSON of another kind, such as a list or a text,
    // counts as broken just like a syntax error.
    void unparseableFileIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");

        // The closing brace is missing. The theme is readable by eye, but the test below expects
        // the default and not a salvaged value.
        QTest::newRow("broken JSON") << QByteArray(R"({"theme": "light")");
        QTest::newRow("list") << QByteArray(R"(["theme", "light"])");
        QTest::newRow("text") << QByteArray(R"("light")");
        // A file of zero bytes is there but holds no object, so it is set aside too and not
        // treated like a missing one.
        QTest::newRow("empty") << QByteArray();
        // The length is passed because the first byte is zero; without it the text would end there
        // and the row would repeat the empty one.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
    }

    void unparseableFileIsMovedAside()
    {
        QFETCH(QByteArray, content);

        writeFile(profilePath(), content);
        const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>());
        // Nothing is taken over from the broken file, even where part of it could be read: the
        // theme is the default and not light.
        QCOMPARE(prefs->theme(), QStringLiteral("dark"));
        QCOMPARE(prefs->uiScale(), 1.0);

        // Kept, byte for byte, under a name that tells when it was found broken...
        const QStringList aside = brokenFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY2(kBrokenName.match(aside.first()).hasMatch(), qPrintable(aside.first()));
        QCOMPARE(fileBytes(QDir(dir()).filePath(aside.first())), content);
        // Moving a file aside is reported once, even though the store goes on to write a new file
        // in its place.
        QCOMPARE(logLinesWith(QStringLiteral("prefs file broken, moved aside: ")), 1);

        // ...and the profile goes on with a sound file of its own.
        QCOMPARE(fileObject(profilePath()), QJsonObject());
        // A later save goes to the new file only; the bytes set aside are compared again
        // afterwards.
        prefs->setUiScale(1.5);
        prefs->store().flush();
        QCOMPARE(fileObject(profilePath()), QJsonObject({{"uiScale", 1.5}}));
        QCOMPARE(fileBytes(QDir(dir()).filePath(aside.first())), content);
    }

    void brokenFilesNeverReplaceEachOther()
    {
        // Within one second, so the time in the name alone does not tell them apart.
        for (const QByteArray &content :
             {QByteArray("[1]"), QByteArray("[2]"), QByteArray("[3]")}) {
            writeFile(profilePath(), content);
            // The returned store is not kept, so it is closed at the end of the statement. By then
            // the broken file has been renamed and a new one created, which the next round
            // overwrites with its own broken text.
            PrefsStore::open(dir(), kProfile);
        }
        QStringList kept;
        for (const QString &name : brokenFiles())
            kept.append(QString::fromUtf8(fileBytes(QDir(dir()).filePath(name))));
        // Directory order follows the names, and those need not follow the order of creation, so
        // the contents are sorted before they are compared.
        kept.sort();
        QCOMPARE(kept, QStringList({"[1]", "[2]", "[3]"}));
    }

    // A file that is there but cannot be read may still hold everything: it is never replaced.
    void unreadableFileIsNeverOverwritten_data()
    {
        QTest::addColumn<QString>("how");
        // The path exists but is not a file that can be read, so it must not be taken for a
        // missing one and created anew.
        QTest::newRow("a folder in its place") << "folder";
        // A link to memory that is not mapped: opens, then fails to read, even for root.
        QTest::newRow("read error") << "read error";
        // Depends on ordinary permission checks, so this row is skipped when the tests run as
        // root.
        QTest::newRow("no permission to read") << "permission";
    }

    void unreadableFileIsNeverOverwritten()
    {
        QFETCH(QString, how);
        const QByteArray content = R"({"theme": "light", "draft.7": "половина письма"})";
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir(dir()).mkdir(kProfile + QStringLiteral(".json")));
        } else if (how == QLatin1String("read error")) {
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), profilePath()));
        } else {
            if (::geteuid() == 0)
                QSKIP("root reads any file; the other rows make the read fail for root too");
            writeFile(profilePath(), content);
            // Mode 0200 leaves writing allowed and only reading refused. The file could therefore
            // be overwritten, and it is up to the store not to do so.
            QCOMPARE(::chmod(QFile::encodeName(profilePath()).constData(), 0200), 0);
        }
        // Taken once the obstacle is in place and before the store opens, so that any file added,
        // renamed or removed later shows up as a difference.
        const QStringList before = QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        auto prefs = loadPrefs(std::make_unique<MemorySecretStore>());
        QCOMPARE(prefs->theme(), QStringLiteral("dark"));
        // This state lasts for the whole life of the store: setters go on working in memory and
        // saving is switched off.
        QVERIFY(!prefs->store().writable());
        QCOMPARE(
            logLinesWith(QStringLiteral("prefs file not read, changes kept for this run only")), 1);

        // Changes work for this run, in memory...
        prefs->setTheme(QStringLiteral("light"));
        prefs->setDraft(7, QStringLiteral("новое"));
        // Gives a save queued on the event loop its chance to run. Together with flush() below and
        // the closing after it, the three occasions for writing are covered.
        QCoreApplication::processEvents();
        prefs->store().flush();
        QCOMPARE(prefs->theme(), QStringLiteral("light"));
        QCOMPARE(prefs->draft(7), QStringLiteral("новое"));
        // Closing normally writes pending changes, so it has to happen before the folder is
        // compared.
        prefs.reset();

        // ...and nothing on disk was replaced, moved or added.
        QCOMPARE(QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        if (how == QLatin1String("folder")) {
            QVERIFY(QFileInfo(profilePath()).isDir());
        } else if (how == QLatin1String("read error")) {
            // A save that replaces the path would leave a regular file here instead of the link.
            QCOMPARE(QFileInfo(profilePath()).symLinkTarget(), QStringLiteral("/proc/self/mem"));
        } else {
            // Reading has to be allowed again first, or fileBytes would return nothing and the
            // comparison would fail for the wrong reason.
            QCOMPARE(::chmod(QFile::encodeName(profilePath()).constData(), 0600), 0);
            QCOMPARE(fileBytes(profilePath()), content);
        }
    }

    // Drafts are private: the folder and the file are for this user only, also after a file
    // of an earlier release has been replaced.
    void folderAndFileArePrivate_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new folder and file") << false;
        QTest::newRow("open folder and file of an earlier release") << true;
    }

    void folderAndFileArePrivate()
    {
        QFETCH(bool, existed);
        const QString folder = QDir(dir()).filePath(QStringLiteral("data/profiles"));
        const QString path = QDir(folder).filePath(kProfile + QStringLiteral(".json"));
        if (existed) {
            QVERIFY(QDir().mkpath(folder));
            writeFile(path, R"({"theme": "light"})");
            // The wide modes are set explicitly, as the umask of the machine decides what mkpath
            // and writeFile give. They are read back below, so the narrow modes seen later must
            // come from the store.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
            QCOMPARE(modeOf(folder), 0755);
            QCOMPARE(modeOf(path), 0644);
        }

        auto store = PrefsStore::open(folder, kProfile);
        // The folder is closed to others on opening, before anything private is written into it.
        // The file's mode is checked after a save, since saving may put a new file in place of the
        // old one.
        QCOMPARE(modeOf(folder), 0700);
        store->set(QStringLiteral("draft.1"), QStringLiteral("секрет"));
        store->flush();
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(fileObject(path).value("draft.1"), QJsonValue("секрет"));
    }

    void missingFileIsCreatedAtOnce()
    {
        QVERIFY(!QFile::exists(profilePath()));
        auto store = PrefsStore::open(dir(), kProfile);
        // Before any turn of the event loop.
        QVERIFY(QFile::exists(profilePath()));
        // This is how QJsonDocument writes an empty object in its indented form. Trimming takes
        // off the line break at the end.
        QCOMPARE(fileBytes(profilePath()).trimmed(), QByteArray("{\n}"));
    }

    void changesReachTheDiskWithoutFlush()
    {
        // Several changes in a row, then no flush: the last value of theme wins, and uiScale, set
        // and removed again, must not appear at all.
        auto store = PrefsStore::open(dir(), kProfile);
        store->set(QStringLiteral("theme"), QStringLiteral("light"));
        store->set(QStringLiteral("theme"), QStringLiteral("dark"));
        store->set(QStringLiteral("uiScale"), 2);
        store->remove(QStringLiteral("uiScale"));
        store->set(QStringLiteral("pttKey"), 65);
        const QJsonObject expected({{"theme", "dark"}, {"pttKey", 65}});
        // Keeps the event loop turning and compares again until the file matches or the time runs
        // out, as the save happens on a later turn of the loop.
        QTRY_COMPARE(fileObject(profilePath()), expected);

        store->set(QStringLiteral("theme"), QStringLiteral("light"));
        // No turn of the event loop comes between the change and the closing, so only the closing
        // can have written it.
        store.reset(); // closing writes the pending change
        QCOMPARE(fileObject(profilePath()).value("theme"), QJsonValue("light"));
    }

    void failedSaveDoesNotStopLaterSaves()
    {
        auto store = PrefsStore::open(dir(), kProfile);
        store->set(QStringLiteral("theme"), QStringLiteral("light"));
        store->flush();

        // A folder put in the file's place makes the next save fail.
        QVERIFY(QFile::rename(profilePath(), profilePath() + QStringLiteral(".kept")));
        QVERIFY(QDir(dir()).mkdir(kProfile + QStringLiteral(".json")));
        store->set(QStringLiteral("theme"), QStringLiteral("dark"));
        store->flush();
        // A failed save must leave what stands at the path as it is.
        QVERIFY(QFileInfo(profilePath()).isDir());
        // At least one line and not exactly one, so the test does not fix how often a failing save
        // is tried or reported.
        QVERIFY(logLinesWith(QStringLiteral("prefs save failed")) >= 1);

        // rmdir removes only an empty folder, so this also shows that the failed save left nothing
        // inside.
        QVERIFY(QDir(dir()).rmdir(kProfile + QStringLiteral(".json")));
        // Only uiScale changes now, yet theme has to reach the disk as well. It does, because a
        // save writes everything in memory and not just the latest change.
        store->set(QStringLiteral("uiScale"), 2);
        store->flush();
        // The whole map: the change that failed to save is not lost.
        QCOMPARE(fileObject(profilePath()), QJsonObject({{"theme", "dark"}, {"uiScale", 2}}));
        // The renamed original is the only other entry, so neither the failed save nor the good
        // one left a temporary file.
        QCOMPARE(otherFiles(), QStringList({kProfile + QStringLiteral(".json.kept")}));
    }

    // Two writers (a second instance, a crashed one) must not meet on one temporary name.
    void saveNeedsNoFixedTemporaryName()
    {
        auto store = PrefsStore::open(dir(), kProfile);
        // A folder with the obvious temporary name blocks any save that insists on using it.
        QVERIFY(QDir(dir()).mkdir(kProfile + QStringLiteral(".json.tmp")));
        store->set(QStringLiteral("theme"), QStringLiteral("light"));
        store->flush();
        QCOMPARE(fileObject(profilePath()), QJsonObject({{"theme", "light"}}));
        QCOMPARE(logLinesWith(QStringLiteral("prefs save failed")), 0);
        QVERIFY(QDir(dir()).rmdir(kProfile + QStringLiteral(".json.tmp")));

        // Nothing but the file itself stays behind.
        for (int i = 0; i < 5; ++i) {
            // The value differs from the one before, so every flush has a change to write and five
            // saves take place.
            store->set(QStringLiteral("uiScale"), i);
            store->flush();
        }
        QCOMPARE(otherFiles(), QStringList());
    }

    void leftoverTempFileIsHarmless()
    {
        writeFile(profilePath(), R"({"theme": "light"})");
        // Looks like the remains of a save that was cut short. It must neither be read in place of
        // the real file nor stop the next save.
        writeFile(profilePath() + QStringLiteral(".tmp"), "{\"theme\": \"half-writ");
        auto store = PrefsStore::open(dir(), kProfile);
        QCOMPARE(store->getString(QStringLiteral("theme")), QStringLiteral("light"));
        store->set(QStringLiteral("uiScale"), 2);
        store->flush();
        QCOMPARE(fileObject(profilePath()), QJsonObject({{"theme", "light"}, {"uiScale", 2}}));
        // The leftover is still there: the store does not use it, and does not remove it either.
        QCOMPARE(otherFiles(), QStringList({kProfile + QStringLiteral(".json.tmp")}));
    }

    void plainTokenMovesToTheCredentialStore()
    {
        const QString secret = QStringLiteral("plain-secret-1");
        writeFile(profilePath(), R"({"token": "plain-secret-1", "theme": "light"})");

        // The token is taken out of the file during opening but stays in the store's memory, where
        // Prefs::load picks it up and passes it to the credential store.
        auto store = PrefsStore::open(dir(), kProfile);
        // Gone from the file as soon as the store is open.
        QVERIFY(!fileBytes(profilePath()).contains(secret.toUtf8()));
        QCOMPARE(fileObject(profilePath()), QJsonObject({{"theme", "light"}}));

        auto secrets = std::make_unique<MemorySecretStore>();
        // Fetched before the move below, after which secrets is null. The shared contents stay
        // readable for the test.
        const auto contents = secrets->contents();
        const auto prefs = await(Prefs::load(std::move(secrets), std::move(store)));
        QCOMPARE(prefs->token(), secret);
        // The key is token. followed by the profile name, so profiles do not overwrite each
        // other's tokens.
        QCOMPARE(contents->value(QStringLiteral("token.test")), secret);
        // Once the credential store has the token, the copy in the preferences map is dropped too.
        QVERIFY(!prefs->store().contains(QStringLiteral("token")));
        QCOMPARE(prefs->theme(), QStringLiteral("light"));

        // Forces another complete save, which must not bring the token back into the file.
        prefs->setTheme(QStringLiteral("dark"));
        prefs->store().flush();
        QVERIFY(!fileBytes(profilePath()).contains(secret.toUtf8()));
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void tokenLivesOnlyInTheCredentialStore()
    {
        // Shared by the stores of both runs, it plays the part of a system credential store that
        // outlives the program.
        const auto contents = std::make_shared<MemorySecretStore::Contents>();
        const QString secret = QStringLiteral("session-secret-2");
        {
            const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>(contents));
            QCOMPARE(prefs->token(), std::nullopt);
            prefs->setToken(secret);
            QCOMPARE(prefs->token(), secret); // at once, before the background write
            // setToken only starts the write. Looking into the contents before this point would
            // depend on timing.
            await(prefs->tokenSettled());
            QCOMPARE(contents->value(QStringLiteral("token.test")), secret);
            prefs->setTheme(QStringLiteral("light"));
            // Even a direct write of the key stays in memory.
            prefs->store().set(QStringLiteral("token"), secret);
            // The key token is left out whenever the map is written, so the rule holds for callers
            // that go round setToken as well.
            prefs->store().flush();
            QVERIFY(!fileBytes(profilePath()).contains(secret.toUtf8()));
            prefs->store().remove(QStringLiteral("token"));
        }

        // The next run finds it again; signing out removes it.
        {
            // A new Prefs over the same contents acts as the next start. The file has no token, so
            // the value can only come from the credential store.
            const auto prefs = loadPrefs(std::make_unique<MemorySecretStore>(contents));
            QCOMPARE(prefs->token(), secret);
            prefs->setToken(std::nullopt);
            QCOMPARE(prefs->token(), std::nullopt);
            await(prefs->tokenSettled());
            // Signing out removes the entry itself instead of storing an empty value.
            QVERIFY(!contents->contains(QStringLiteral("token.test")));
        }

        // Each profile has its own token.
        contents->insert(QStringLiteral("token.work"), QStringLiteral("work-secret"));
        const auto work =
            loadPrefs(std::make_unique<MemorySecretStore>(contents), QStringLiteral("work"));
        // Opening the work profile looks up token.work, although token.test was used just before
        // in the same contents.
        QCOMPARE(work->token(), QStringLiteral("work-secret"));
        QVERIFY(!fileBytes(profilePath()).contains(secret.toUtf8()));
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // A quick series of changes must leave the last one stored, however long the single writes
    // take.
    void backgroundWritesEndWithTheLastToken_data()
    {
        QTest::addColumn<QStringList>("sequence"); // "-" signs out
        QTest::addColumn<QString>("stored");       // empty: nothing stored

        QTest::newRow("sign in twice") << QStringList{"a", "b"} << "b";
        QTest::newRow("sign in, out, in") << QStringList{"a", "-", "c"} << "c";
        QTest::newRow("sign in then out") << QStringList{"a", "b", "-"} << "";
    }

    void backgroundWritesEndWithTheLastToken()
    {
        QFETCH(QStringList, sequence);
        QFETCH(QString, stored);

        const auto contents = std::make_shared<MemorySecretStore::Contents>();
        // A value from an earlier run, so that a lost write or removal would leave something
        // visible behind.
        contents->insert(QStringLiteral("token.test"), QStringLiteral("old"));
        auto secrets = std::make_unique<SlowSecretStore>(contents);
        // Ownership moves to Prefs on the next line. The plain pointer stays valid as long as
        // prefs lives, which is to the end of this test.
        SlowSecretStore *slow = secrets.get();
        const auto prefs = loadPrefs(std::move(secrets));
        QCOMPARE(prefs->token(), QStringLiteral("old"));

        for (const QString &step : sequence) {
            // A dash becomes std::nullopt, the sign-out. Each change is made while the write
            // before it may still be running.
            prefs->setToken(step == "-" ? std::nullopt : std::optional<QString>(step));
            QTest::qWait(5); // let the first operation get under way
        }
        await(prefs->tokenSettled());

        // A missing key yields a null QString, which compares equal to the empty text, so the row
        // that ends signed out matches an empty expectation.
        QCOMPARE(contents->value(QStringLiteral("token.test")), stored);
        QCOMPARE(prefs->token(), stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
        // Proves the right result was no accident of timing: the operations waited for each other.
        // Side by side, the shorter delay of a later write would let it finish first.
        QCOMPARE(slow->mostRunning, 1);
    }

    void unreachableCredentialStoreKeepsTheTokenForThisRun()
    {
        const QString secret = QStringLiteral("plain-secret-3");
        writeFile(profilePath(), R"({"token": "plain-secret-3"})");

        {
            // The token has already left the file when the credential store refuses it, so memory
            // is the only place it remains. It is not written back to the file.
            const auto prefs = loadPrefs(std::make_unique<FailingSecretStore>());
            QCOMPARE(prefs->token(), secret);
            // The failure is reported instead of being thrown at the caller, and loading
            // completes.
            QCOMPARE(logLinesWith(QStringLiteral("token kept in memory only")), 1);
            QVERIFY(!fileBytes(profilePath()).contains(secret.toUtf8()));

            // Signing in again works for this run; the failure stays in the log.
            prefs->setToken(QStringLiteral("fresh-secret-4"));
            QCOMPARE(prefs->token(), QStringLiteral("fresh-secret-4"));
            await(prefs->tokenSettled());
            // The count goes on from the line logged during loading, so the second sign-in added
            // exactly one.
            QCOMPARE(logLinesWith(QStringLiteral("token kept in memory only")), 2);
            prefs->setToken(std::nullopt);
            // The removal fails in the store as well. Waiting still ends normally, and the token
            // is gone for this run.
            await(prefs->tokenSettled());
            QCOMPARE(prefs->token(), std::nullopt);
            prefs->store().flush();
            QVERIFY(!fileBytes(profilePath()).contains("fresh-secret-4"));
        }

        // The next run has no token: the user signs in again.
        g_log.clear();
        const auto prefs = loadPrefs(std::make_unique<FailingSecretStore>());
        QCOMPARE(prefs->token(), std::nullopt);
        // A failed read has its own message, apart from the one for a failed write, and leaves the
        // user signed out.
        QCOMPARE(logLinesWith(QStringLiteral("token not restored")), 1);

        for (const QString &line : std::as_const(g_log)) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("fresh-secret-4")), qPrintable(line));
        }
    }

    // The import happens when the default profile has no file yet. The file it creates is also the
    // mark that the import is done.
    void previousReleaseIsImportedOnce()
    {
        const QString secret = QStringLiteral("legacy-secret-5");
        {
            // Same organisation and application name as in clearPreviousRelease(), so init() wipes
            // these values before the next test.
            QSettings legacy(QStringLiteral("Orvell"), QStringLiteral("Orvell"));
            legacy.setValue(QStringLiteral("theme"), QStringLiteral("light"));
            legacy.setValue(QStringLiteral("draft.7"), QStringLiteral("unsent"));
            legacy.setValue(QStringLiteral("recentEmoji"), QStringList{"😀", "👍"});
            legacy.setValue(QStringLiteral("token"), secret);
            legacy.sync();
        }

        // Only the default profile imports.
        {
            // Opened first, while the old settings are still complete, so an empty result cannot
            // come from an import that has already taken them.
            auto other = PrefsStore::open(dir(), QStringLiteral("work"));
            QCOMPARE(other->getString(QStringLiteral("theme")), std::nullopt);
        }

        const QString path = profilePath(QStringLiteral("default"));
        // The import is finished when open() returns: the file is read below without a flush or a
        // turn of the event loop.
        auto store = PrefsStore::open(dir(), QStringLiteral("default"));
        QVERIFY(QFile::exists(path));
        QVERIFY(!fileBytes(path).contains(secret.toUtf8()));
        const QJsonObject onDisk = fileObject(path);
        QCOMPARE(onDisk.value("theme"), QJsonValue("light"));
        QCOMPARE(onDisk.value("draft.7"), QJsonValue("unsent"));
        // The string list of the old settings becomes a JSON array, which is the form the
        // recentEmoji accessor expects.
        QCOMPARE(onDisk.value("recentEmoji"), QJsonValue(QJsonArray{"😀", "👍"}));

        auto secrets = std::make_unique<MemorySecretStore>();
        const auto contents = secrets->contents();
        const auto prefs = await(Prefs::load(std::move(secrets), std::move(store)));
        // The token skips the file: it goes from the old settings through the store's memory into
        // the credential store.
        QCOMPARE(prefs->token(), secret);
        QCOMPARE(contents->value(QStringLiteral("token.default")), secret);
        QCOMPARE(prefs->draft(7), QStringLiteral("unsent"));
        QCOMPARE(prefs->recentEmoji(), QStringList({"😀", "👍"}));
        // No plain copy is left behind in the old place either.
        QVERIFY(!QSettings(QStringLiteral("Orvell"), QStringLiteral("Orvell"))
                     .contains(QStringLiteral("token")));

        // Once the file exists the old settings are not read again.
        {
            QSettings legacy(QStringLiteral("Orvell"), QStringLiteral("Orvell"));
            // A value that would win if the import ran again. The inner block closes the settings,
            // so the change is written before the store reopens.
            legacy.setValue(QStringLiteral("theme"), QStringLiteral("changed"));
        }
        auto again = PrefsStore::open(dir(), QStringLiteral("default"));
        // The value from the first import stands, because the file exists now.
        QCOMPARE(again->getString(QStringLiteral("theme")), QStringLiteral("light"));
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
};

// Creates a QCoreApplication without a display. The waits, the delayed saves and the coroutine
// timers need its event loop.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
