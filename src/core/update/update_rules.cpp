// The self-update's rules: versions, the manifest, file names, addresses and banner texts.

#include "update/update_rules.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace orvell::update {

namespace {

// A dotted part as a number: decimal digits only, 0 for anything else (or too large to read).
quint64 partValue(const QStringList &parts, int index)
{
    // A missing part counts as 0, which makes "1.2" equal to "1.2.0".
    if (index >= parts.size())
        return 0;
    const QString &part = parts.at(index);
    if (part.isEmpty())
        return 0;
    // Checked by hand because toULongLong() would also accept a sign or surrounding spaces. A part
    // such as "5-beta" therefore counts as 0, not as 5.
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    bool ok = false;
    const quint64 value = part.toULongLong(&ok);
    // The conversion still fails for digits beyond the 64-bit range, and such a part counts as 0
    // too.
    return ok ? value : 0;
}

bool isLowerHexDigest(const QString &text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<Release> refuse(QString *error, const QString &why)
{
    // Callers that don't want the reason pass null. On success decodeManifest() leaves the text
    // untouched.
    if (error)
        *error = why;
    return std::nullopt;
}

// The largest byte count a JSON number still holds exactly.
constexpr double kLargestExactSize = 9007199254740992.0; // 2^53

} // namespace

// Compares numbers part by part, and the first difference decides: "1.10.0" is newer than "1.9.9"
// because 10 > 9, though as text it would sort lower. A fourth part is not looked at.
int compare(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (int i = 0; i < 3; ++i) {
        const quint64 x = partValue(left, i);
        const quint64 y = partValue(right, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString currentVersionOf(const QString &appVersion)
{
    // "1.4.2+77" gives "1.4.2"; without a "+" the whole text comes back.
    return appVersion.section(u'+', 0, 0);
}

bool isBareFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    // The colon rules out drive prefixes, while "?" and "#" would start a query or fragment in an
    // address. Spaces and "%" pass, since downloadUrl() encodes them.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c == u':' || c == u'?' || c == u'#' ||
               c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

// Stops at the first key that breaks a rule and returns no partly filled release. The url field
// stays empty here; the updater fills it from the service's own address.
std::optional<Release> decodeManifest(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(error, QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return refuse(error, QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();

    Release release;
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString() || version.toString().trimmed().isEmpty())
        return refuse(error, QStringLiteral("\"version\" is not a non-empty text"));
    release.version = version.toString().trimmed();

    const QJsonValue file = object.value(QLatin1String("file"));
    if (!file.isString())
        return refuse(error, QStringLiteral("\"file\" is not a text"));
    if (!isBareFileName(file.toString()))
        return refuse(error, QStringLiteral("\"file\" is not a bare file name"));
    release.file = file.toString();

    const QJsonValue sha256 = object.value(QLatin1String("sha256"));
    // Upper-case digits are accepted by lowering them first. The download later compares this text
    // with a lower-case hex digest, so the stored form has to be lower case. A value that is not
    // text reads as empty and is refused below.
    release.sha256 = sha256.toString().toLower();
    if (!sha256.isString() || !isLowerHexDigest(release.sha256))
        return refuse(error, QStringLiteral("\"sha256\" is not 64 hex digits"));

    const QJsonValue size = object.value(QLatin1String("size"));
    // JSON numbers arrive as doubles, so the value must be whole and at most 2^53 for the cast
    // below to be exact: 1024 passes, 10.5 and -1 do not. 0 passes and means that the size is
    // unknown.
    const double bytes = size.toDouble(-1);
    if (!size.isDouble() || bytes < 0 || bytes > kLargestExactSize || std::floor(bytes) != bytes)
        return refuse(error, QStringLiteral("\"size\" is not a whole number of bytes"));
    release.size = static_cast<qint64>(bytes);

    // Notes are optional: a missing key or null leaves them empty, but a value of another type
    // refuses the manifest.
    const QJsonValue notes = object.value(QLatin1String("notes"));
    if (notes.isString())
        release.notes = notes.toString();
    else if (!notes.isNull() && !notes.isUndefined())
        return refuse(error, QStringLiteral("\"notes\" is neither a text nor null"));
    return release;
}

// Decided when the client is built; whatever is not Windows counts as debian.
Platform hostPlatform()
{
#ifdef Q_OS_WIN
    return Platform::windows;
#else
    return Platform::debian;
#endif
}

QString installerFileName(const QString &version, Platform platform)
{
    // Cut before the replacement, which keeps the length, so the finished name has at most 13 + 64
    // + 4 = 81 characters. A version "2.0/../x" becomes "2.0_.._x": the dots stay, but without
    // separators they lead nowhere.
    QString safe = version.left(64);
    for (QChar &c : safe) {
        // The ranges are spelled out because QChar's own letter test would also keep letters
        // outside ASCII.
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        if (!kept)
            c = u'_';
    }
    const auto suffix =
        platform == Platform::windows ? QLatin1String(".exe") : QLatin1String(".deb");
    return QStringLiteral("Orvell-Setup-") + safe + suffix;
}

QUrl downloadUrl(const QUrl &base, const QString &file)
{
    // The leading "/" replaces the whole path of the base, so a base ending in "/app" still leads
    // to "/download/" on the same host. Encoding turns "a b.exe" into "a%20b.exe", and the encoded
    // form is parsed as it stands so that it is not encoded twice.
    const QByteArray path = "/download/" + QUrl::toPercentEncoding(file);
    return base.resolved(QUrl::fromEncoded(path, QUrl::StrictMode));
}

QUrl manifestUrl(const QUrl &base)
{
    return base.resolved(QUrl(QStringLiteral("/download/latest.json")));
}

// Decides from the text of the address alone, without a name lookup: a host name that merely
// resolves to this machine is refused over http.
bool originAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // Text that is not a numeric address gives a null QHostAddress and so is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

double progressOf(qint64 received, qint64 size)
{
    // This also keeps the division below from meeting a zero size.
    if (size < 1 || received <= 0)
        return 0.0;
    return std::min(1.0, double(received) / double(size));
}

int percentOf(double progress)
{
    if (!(progress > 0)) // NaN too
        return 0;
    // Rounds to the nearest whole number, so 0.754 gives 75 and 0.996 already gives 100. Values
    // above 1, infinity included, count as 1.
    return static_cast<int>(std::lround(std::min(progress, 1.0) * 100));
}

QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::available:
        return QStringLiteral("available");
    case Phase::downloading:
        return QStringLiteral("downloading");
    case Phase::installing:
        return QStringLiteral("installing");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("idle");
}

bool bannerShown(Phase phase, bool hasRelease)
{
    return hasRelease && phase != Phase::idle;
}

QString bannerText(Phase phase, const QString &version, double progress, const QString &error)
{
    switch (phase) {
    case Phase::idle:
        return {};
    case Phase::available:
        return QStringLiteral("Доступна новая версия ") + version;
    case Phase::downloading:
        return QStringLiteral("Скачиваем обновление… ") + QString::number(percentOf(progress)) +
               u'%';
    case Phase::installing:
        return QStringLiteral("Устанавливаем обновление, приложение перезапустится…");
    case Phase::failed:
        // The error is shown as it stands, since fail() in the updater has already put the "Не
        // удалось обновиться" prefix in front of it.
        return error.isEmpty() ? QStringLiteral("Не удалось обновиться") : error;
    }
    return {};
}

QString bannerButton(Phase phase)
{
    switch (phase) {
    case Phase::available:
        return QStringLiteral("Обновить");
    case Phase::failed:
        return QStringLiteral("Повторить");
    default:
        return {};
    }
}

QString manualCheckText(const QString &foundVersion, const QString &checkError)
{
    // A found version wins over an error; with both texts empty the check counts as having found
    // nothing newer.
    if (!foundVersion.isEmpty())
        return QStringLiteral("Доступна версия ") + foundVersion;
    if (!checkError.isEmpty())
        return checkError;
    return QStringLiteral("У вас последняя версия");
}

QString installFailedText(const QString &reason)
{
    return QStringLiteral("Не удалось обновиться: ") + reason;
}

QString httpStatusCheckText(int status)
{
    return QStringLiteral("Сервер обновлений ответил с ошибкой (HTTP ") + QString::number(status) +
           u')';
}

} // namespace orvell::update
