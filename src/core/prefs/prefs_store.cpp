/*
 * Loads one profile's JSON object into memory, answers typed reads from that copy and writes the
 * whole object back after changes. Opening sorts the file into read, missing, broken or
 * unreadable, and that outcome decides whether the store starts filled, imports older platform
 * settings, starts empty or stops writing. Setters change the memory copy and arm a zero-delay
 * timer, so saving needs a running event loop or an explicit flush; the destructor flushes too.
 * The session token may sit in memory but is stripped from each write.
 */
#include "prefs/prefs_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace orvell {

namespace {

// Shares its category name with the profile lock code, so one logging rule controls both.
Q_LOGGING_CATEGORY(lcPrefs, "orvell.prefs")

const QString kDefaultProfile = QStringLiteral("default");

// The execute bit is needed to enter the folder; the file does without it.
const QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Unparseable means the bytes were read but are no JSON object, so the file may be moved aside.
// Unreadable means its content is unknown, so it must stay where it is.
struct ReadResult {
    enum Outcome { Missing, Read, Unparseable, Unreadable };
    Outcome outcome = Missing;
    QJsonObject values;
    QString problem;
};

ReadResult readObject(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReadResult::Unreadable, {}, file.errorString()};
    const QByteArray bytes = file.readAll();
    // readAll() cannot report a failure itself. Without this check a half-read good file would
    // look broken and be moved aside.
    if (file.error() != QFileDevice::NoError)
        return {ReadResult::Unreadable, {}, file.errorString()};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {ReadResult::Unparseable, {}, error.errorString()};
    // Valid JSON such as [1] ends up here too, since only an object can hold keys.
    if (!doc.isObject())
        return {ReadResult::Unparseable, {}, QStringLiteral("not a JSON object")};
    return {ReadResult::Read, doc.object(), {}};
}

// Keeps a broken file for the user to look at instead of writing over it. Empty when it could not
// be moved.
QString moveAside(const QString &path, const QString &profile)
{
    const QDir dir = QFileInfo(path).dir();
    const QString stem = profile + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try has no number, the second ends in "-2", the last in "-99". Numbers matter only
    // when several files break within the same second.
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name = stem +
                             (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) +
                             QStringLiteral(".json");
        const QString aside = dir.filePath(name);
        // rename() refuses an existing target, so an earlier broken file is never replaced.
        if (QFile::rename(path, aside))
            return aside;
        // The target name is free, so the rename failed for another reason and further names would
        // not help.
        if (!QFileInfo::exists(aside))
            return {};
    }
    return {};
}

// Undefined tells the importer to skip the key. List items become text, the form getStringList()
// hands out.
QJsonValue importedValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Undefined;
    const int type = value.typeId();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        QJsonArray list;
        for (const QVariant &item : value.toList())
            list.append(item.toString());
        return list;
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined())
        return QJsonValue::Undefined;
    return json;
}

} // namespace

QString PrefsStore::profileName()
{
    const QString name = qEnvironmentVariable("ORVELL_PROFILE").trimmed();
    return isValidProfileName(name) ? name : kDefaultProfile;
}

bool PrefsStore::isValidProfileName(const QString &name)
{
    // Anchored, so the whole name must match: "work-2" passes, while "../work" and an empty name
    // fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]{1,32}")));
    return pattern.match(name).hasMatch();
}

QString PrefsStore::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("profiles"));
}

bool PrefsStore::makePrivateFolder(const QString &directory)
{
    // Cleaning drops a trailing slash. With "/a/profiles/" left as it is, the parent below would
    // come out as "/a/profiles", and mkpath() would create the folder itself with default
    // permissions.
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    if (!QFileInfo(path).isDir()) {
        QDir().mkpath(QFileInfo(path).path());
        // Private from the first moment, not tightened afterwards.
        QDir().mkdir(path, kPrivateFolder);
    }
    // Checked instead of the results of mkpath() and mkdir(), so a folder that another process
    // created meanwhile also counts.
    if (!QFileInfo(path).isDir())
        return false;
    // Folders of earlier releases were created readable by everyone.
    if (QFile::permissions(path) &
        ~(kPrivateFolder | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) {
        // Reached when group or other bits remain after masking. The User bits are masked as well
        // because Qt reports the current user's access through them. A failure only warns, as the
        // folder can still be used.
        if (!QFile::setPermissions(path, kPrivateFolder))
            qCWarning(lcPrefs) << "prefs folder not made private:" << path;
    }
    return true;
}

std::unique_ptr<PrefsStore> PrefsStore::open(QString directory, QString profile)
{
    // The name becomes a file name: anything else than the plain form falls back.
    if (!isValidProfileName(profile))
        profile = kDefaultProfile;
    // Opening goes on without the folder: the store works in memory and each later save tries
    // again.
    if (!makePrivateFolder(directory))
        qCWarning(lcPrefs) << "prefs folder not created:" << directory;
    const QString path = QDir(directory).filePath(profile + QStringLiteral(".json"));
    std::unique_ptr<PrefsStore> store(new PrefsStore(path, profile));
    ReadResult read = readObject(path);
    // Taken before the outcome is changed below, so a broken file that was moved aside does not
    // count as a first run and triggers no import.
    const bool existed = read.outcome != ReadResult::Missing;
    if (read.outcome == ReadResult::Unparseable) {
        const QString aside = moveAside(path, profile);
        if (aside.isEmpty()) {
            // Treated as unreadable from here on, so that no save replaces the file that could not
            // be moved.
            read.outcome = ReadResult::Unreadable;
            read.problem += QStringLiteral("; could not be moved aside");
        } else {
            qCWarning(lcPrefs).noquote()
                << QStringLiteral("prefs file broken, moved aside: %1 -> %2 (%3)")
                       .arg(path, aside, read.problem);
            read.outcome = ReadResult::Missing;
        }
    }
    switch (read.outcome) {
    case ReadResult::Read:
        store->m_values = read.values;
        // A plain token must not stay on disk a moment longer than needed.
        if (store->m_values.contains(kTokenKey))
            store->save();
        break;
    case ReadResult::Unreadable:
        // Whatever the file holds may still be good: it is left for the next run to read.
        qCWarning(lcPrefs).noquote()
            << QStringLiteral("prefs file not read, changes kept for this run only: %1 (%2)")
                   .arg(path, read.problem);
        store->m_writable = false;
        break;
    case ReadResult::Missing:
    case ReadResult::Unparseable:
        // The save below writes a file even when nothing was imported; once it exists, later runs
        // skip the import.
        if (profile == kDefaultProfile && !existed)
            store->m_values = importPreviousRelease();
        store->save();
        break;
    }
    return store;
}

PrefsStore::PrefsStore(QString filePath, QString profile)
    : m_filePath(std::move(filePath))
    , m_profile(std::move(profile))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    // The timer is a member and also the connection's context, so the captured pointer cannot
    // outlive the store.
    QObject::connect(&m_saveTimer, &QTimer::timeout, &m_saveTimer, [this] { save(); });
}

PrefsStore::~PrefsStore()
{
    flush();
}

QJsonObject PrefsStore::importPreviousRelease()
{
    QSettings settings(QStringLiteral("Orvell"), QStringLiteral("Orvell"));
    // Only the user's own settings, not machine-wide defaults.
    settings.setFallbacksEnabled(false);
    QJsonObject values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        const QJsonValue value = importedValue(settings.value(key));
        if (!value.isUndefined())
            values.insert(key, value);
    }
    // Checked before the token is removed: a failed import returns nothing and leaves the old
    // settings untouched.
    if (settings.status() != QSettings::NoError) {
        qCDebug(lcPrefs) << "previous settings not imported:" << settings.status();
        return {};
    }
    if (settings.contains(kTokenKey)) {
        // The token moves to the credential store; no plain copy is left behind.
        settings.remove(kTokenKey);
        settings.sync();
    }
    if (!values.isEmpty())
        qCDebug(lcPrefs) << "imported" << values.size() << "previous settings";
    return values;
}

std::optional<bool> PrefsStore::getBool(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> PrefsStore::getInt(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // JSON numbers written with a fraction or exponent decode as reals, whole ones as integers.
    const QVariant decoded = value.toVariant();
    // A value such as 1.5 is reported as absent, not rounded.
    if (decoded.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return decoded.toLongLong();
}

std::optional<double> PrefsStore::getDouble(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> PrefsStore::getString(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> PrefsStore::getStringList(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    const QJsonArray items = value.toArray();
    for (const QJsonValue &item : items)
        list.append(item.toVariant().toString());
    return list;
}

// Inserting an undefined value removes the key, as QJsonObject defines it.
void PrefsStore::set(const QString &key, const QJsonValue &value)
{
    m_values.insert(key, value);
    scheduleSave();
}

void PrefsStore::remove(const QString &key)
{
    m_values.remove(key);
    scheduleSave();
}

void PrefsStore::flush()
{
    if (m_dirty)
        save();
}

void PrefsStore::scheduleSave()
{
    m_dirty = true;
    // Restarting a pending timer merges changes: three set() calls in a row cause one save.
    m_saveTimer.start();
}

void PrefsStore::save()
{
    // Direct calls from open() and flush() also cancel a pending timer, which would write the same
    // content again.
    m_saveTimer.stop();
    m_dirty = false;
    if (!m_writable)
        return;

    // A copy, so getString() still finds the token in memory after the save.
    QJsonObject onDisk = m_values;
    onDisk.remove(kTokenKey);
    const QByteArray text = QJsonDocument(onDisk).toJson(QJsonDocument::Indented);

    // A unique name beside the file, flushed to disk before it is renamed over the file.
    QSaveFile file(m_filePath);
    // The order matters: permissions are narrowed before any content is written, and commit() runs
    // only after a complete write. A failure at any step leaves the previous file in place.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
        file.write(text) != text.size() || !file.commit()) {
        qCDebug(lcPrefs) << "prefs save failed:" << m_filePath << file.errorString();
        file.cancelWriting();
    }
}

} // namespace orvell
