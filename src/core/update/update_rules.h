#pragma once

// The self-update's rules: version order, the manifest and what it may name, where the installer
// comes from and is saved as, and what the update banner says in each phase.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace orvell::update {

enum class Phase { idle, available, downloading, installing, failed };

// A newer release, as the service's manifest describes it.
struct Release {
    QString version;
    QString file;    // a bare file name inside the service's download area
    QUrl url;        // where it is fetched from; set from the service's address, not the manifest
    QString sha256;  // 64 lower-case hex digits
    qint64 size = 0; // bytes; 0: unknown
    QString notes;

    friend bool operator==(const Release &, const Release &) = default;
};

// Negative, 0 or positive as `a` is older than, the same as or newer than `b`. Only the first
// three dotted parts count, each a decimal number (0 when it is not one or is missing).
int compare(const QString &a, const QString &b);

// The version the updater compares: the part before the first "+" (a build suffix).
QString currentVersionOf(const QString &appVersion);

// Reads "/download/latest.json". None with a reason in `error` when a key is missing or of the
// wrong type, the file is not a bare name, the digest is not 64 hex digits or the size is not a
// whole number of bytes.
std::optional<Release> decodeManifest(const QByteArray &body, QString *error = nullptr);

// A name with no way out of the folder it is joined to: no separators, no drive or query marks,
// not "." or "..", not empty.
bool isBareFileName(const QString &name);

// Where the client runs, as far as the installer goes: Debian packages elsewhere.
enum class Platform { windows, debian };
Platform hostPlatform();

// "Orvell-Setup-<version>.exe", or ".deb" on Linux (the package we ship there). Every character
// of the version other than an ASCII letter, a digit, "." or "-" becomes "_", and at most 64 of
// them are kept, so that no manifest can name a file outside the folder or one too long to make.
QString installerFileName(const QString &version, Platform platform);

// The service's address with "/download/" and the percent-encoded name.
QUrl downloadUrl(const QUrl &base, const QString &file);
// The manifest's address ("/download/latest.json" under the base, without a query).
QUrl manifestUrl(const QUrl &base);

// Whether updates may come from there: https, or plain http to this machine (loopback traffic
// cannot be changed on the way, and the bundled local service speaks plain http).
bool originAllowed(const QUrl &url);

// Download progress 0 … 1; 0 while the size is unknown (below 1).
double progressOf(qint64 received, qint64 size);
int percentOf(double progress);

QString phaseName(Phase phase);
// The banner shows only while there is a release and the phase is not idle.
bool bannerShown(Phase phase, bool hasRelease);
QString bannerText(Phase phase, const QString &version, double progress, const QString &error);
// "Обновить", "Повторить", or empty (no button) while downloading or installing.
QString bannerButton(Phase phase);

// The about page's line after a manual check: the version found, else the check's error, else
// that the running version is the latest.
QString manualCheckText(const QString &foundVersion, const QString &checkError);

// The texts the updater reports (UTF-8).
inline constexpr char kVersionUnknownText[] = "Не удалось определить версию приложения";
inline constexpr char kUnreachableText[] = "Не удалось связаться с сервером обновлений";
inline constexpr char kInsecureCheckText[] =
    "Обновления загружаются только по защищённому соединению (https)";
inline constexpr char kInsecureInstallReason[] =
    "обновления загружаются только по защищённому соединению (https)";
inline constexpr char kDigestMismatchReason[] = "Контрольная сумма не совпала";
inline constexpr char kOversizeReason[] = "файл обновления больше объявленного размера";
inline constexpr char kLaunchFailedReason[] = "не удалось запустить установщик";
QString installFailedText(const QString &reason); // "Не удалось обновиться: " + reason
// "Сервер обновлений ответил с ошибкой (HTTP <status>)".
QString httpStatusCheckText(int status);

} // namespace orvell::update
