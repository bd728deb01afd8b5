#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

namespace orvell {

// One profile's preferences: a JSON object in "<directory>/<profile>.json", kept in memory and
// written back whole after every change.
//
// Changes made within one turn of the event loop are written together; each write goes to a
// uniquely named file beside it, is flushed to disk and then renamed over the file, so the file on
// disk is always either the previous or the next complete object. Writes happen in the order of
// the changes; a failed write is dropped and the next change writes again. The folder and the file
// are private to the user: they hold drafts.
//
// The key "token" is accepted (a session token found in an old file or imported from a previous
// release) but is held in memory only and never written: the credential store is its home.
class PrefsStore {
public:
    static inline const QString kTokenKey = QStringLiteral("token");

    // "ORVELL_PROFILE", trimmed, if it is 1 to 32 letters, digits, "_" or "-"; else "default".
    static QString profileName();
    static bool isValidProfileName(const QString &name);
    // "profiles" inside the per-user application data folder.
    static QString defaultDirectory();

    // Never fails. A file that is not a JSON object is renamed aside
    // ("<profile>.broken-<yyyyMMdd-HHmmss>.json") with a warning, and the store starts empty.
    // A file that cannot be read is never replaced: the store starts empty and keeps its changes
    // in memory for this run only. A missing file is created at once; for the "default" profile
    // it is first filled from the platform settings of a previous release.
    static std::unique_ptr<PrefsStore> open(QString directory = defaultDirectory(),
                                            QString profile = profileName());

    // Creates the folder (with its parents) for this user only, and takes group and other
    // access away from one that already exists. False when it is not there afterwards.
    static bool makePrivateFolder(const QString &directory);

    ~PrefsStore();
    PrefsStore(const PrefsStore &) = delete;
    PrefsStore &operator=(const PrefsStore &) = delete;

    QString profile() const { return m_profile; }
    QString filePath() const { return m_filePath; }
    // False after the file could not be read: nothing is written in this run.
    bool writable() const { return m_writable; }

    // Typed reads: absent when the key is missing or holds another JSON type.
    std::optional<bool> getBool(const QString &key) const;
    // Only integral numbers as written (192, not 192.0).
    std::optional<qint64> getInt(const QString &key) const;
    // Integers and reals.
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    // Only a JSON list; each element as text.
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }

    void set(const QString &key, const QJsonValue &value);
    void remove(const QString &key);

    // Writes pending changes now (shutdown, tests). Also done by the destructor.
    void flush();

private:
    PrefsStore(QString filePath, QString profile);

    static QJsonObject importPreviousRelease();
    void scheduleSave();
    void save();

    QString m_filePath;
    QString m_profile;
    QJsonObject m_values;
    bool m_dirty = false;
    bool m_writable = true;
    QTimer m_saveTimer;
};

} // namespace orvell
