#include "prefs/prefs_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcPrefs, "orvell.prefs")

const QString kDefaultProfile = QStringLiteral("default");

std::filesystem::path fsPath(const QString &path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The rename that follows must never publish a file whose bytes are still only in the cache.
bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPrefs) << "prefs not read:" << path << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcPrefs) << "prefs not read:" << path << "is not a JSON object; using defaults";
        return {};
    }
    return doc.object();
}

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
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]{1,32}")));
    return pattern.match(name).hasMatch();
}

QString PrefsStore::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("profiles"));
}

std::unique_ptr<PrefsStore> PrefsStore::open(QString directory, QString profile)
{
    // The name becomes a file name: anything else than the plain form falls back.
    if (!isValidProfileName(profile))
        profile = kDefaultProfile;
    if (!QDir().mkpath(directory))
        qCDebug(lcPrefs) << "prefs folder not created:" << directory;
    const QString path = QDir(directory).filePath(profile + QStringLiteral(".json"));
    std::unique_ptr<PrefsStore> store(new PrefsStore(path, profile));
    if (QFileInfo::exists(path)) {
        store->m_values = readObject(path);
        // A plain token must not stay on disk a moment longer than needed.
        if (store->m_values.contains(kTokenKey))
            store->save();
    } else {
        if (profile == kDefaultProfile)
            store->m_values = importPreviousRelease();
        store->save();
    }
    return store;
}

PrefsStore::PrefsStore(QString filePath, QString profile)
    : m_filePath(std::move(filePath))
    , m_profile(std::move(profile))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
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
    m_saveTimer.start();
}

void PrefsStore::save()
{
    m_saveTimer.stop();
    m_dirty = false;

    QJsonObject onDisk = m_values;
    onDisk.remove(kTokenKey);
    const QByteArray text = QJsonDocument(onDisk).toJson(QJsonDocument::Indented);

    const QString tmpPath = m_filePath + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcPrefs) << "prefs save failed:" << tmpPath << tmp.errorString();
        return;
    }
    if (tmp.write(text) != text.size() || !syncToDisk(tmp)) {
        qCDebug(lcPrefs) << "prefs save failed:" << tmpPath << tmp.errorString();
        tmp.close();
        tmp.remove();
        return;
    }
    tmp.close();
    std::error_code error;
    std::filesystem::rename(fsPath(tmpPath), fsPath(m_filePath), error);
    if (error) {
        qCDebug(lcPrefs) << "prefs save failed:" << m_filePath
                         << QString::fromStdString(error.message());
        QFile::remove(tmpPath);
    }
}

} // namespace orvell
