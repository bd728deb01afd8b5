#pragma once

// The server and channel dialogs' rules, without a window: slow-mode steps, the invite's usage
// line and the choices for a new code, server templates, the texts a form starts with, who may
// manage a server, and which pictures may be chosen.

#include "keyed_list_model.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QRandomGenerator;

namespace orvell::dialogs {

// A value offered in a drop-down, with its label.
struct Choice {
    int value = 0;
    QString label;
};

// A server template: the key sent on creation and its label in the list.
struct GuildTemplate {
    QString key;
    QString label;
};

// The slow-mode intervals the slider offers, in seconds, in slider order (0: off).
const QList<int> &slowmodeSteps();
// The slider position of `seconds`; 0 (off) when it is not one of the steps.
int slowmodeStepIndex(int seconds);
// The seconds at a slider position; out-of-range positions are clamped.
int slowmodeStepSeconds(int index);

// "Использовано 3 из 10 раз. Действует до 2025-03-01 18:30:00.000." with the expiry in `zone`;
// a limit of 0 or less counts as none.
QString inviteUsageLine(int uses, std::optional<int> maxUses,
                        const std::optional<QDateTime> &expiresAt, const QTimeZone &zone);

// Hours a new invite lasts (0: no expiry) and how many joins it allows (0: no limit).
const QList<Choice> &inviteExpiryChoices();
const QList<Choice> &inviteUseChoices();

// "friends" first: it is what the create form starts with.
const QList<GuildTemplate> &guildTemplates();

// "Сервер " and the user's trimmed display name; just "Сервер" without one.
QString defaultGuildName(const QString &displayName);

// Eight letters and digits, to show what a code looks like.
QString sampleInviteCode(QRandomGenerator &random);
// "например, " and a sample code.
QString joinHint(const QString &sampleCode);

// Administrators and those who may manage the server.
bool canManageGuild(qint64 permissions);

// Pictures up to 30 MiB, this size included.
inline constexpr qint64 kMaxPictureBytes = 31457280;
bool pictureTooLarge(qint64 bytes);
// The open dialog's one filter: "Картинки (*.png *.jpg …)".
QString pictureFilter();

// A chosen picture, or why it was refused (`error` set, nothing else).
struct Picture {
    QString name;
    QByteArray bytes;
    QString error;
};
// Reads the whole file at `path`; a file over the limit is refused without being read.
Picture readPicture(const QString &path);

} // namespace orvell::dialogs

namespace orvell {

// One entry of a drop-down: its value (or template key) and its label.
struct ChoiceRow {
    qint64 key = 0;
    int value = 0;
    QString textKey;
    QString label;
    bool operator==(const ChoiceRow &) const = default;
    static std::span<const RowRole<ChoiceRow>> roles();
};
using ChoiceListModel = HandedListModel<ChoiceRow>;

// The rules above for the dialogs' views.
class DialogRules : public QObject {
    Q_OBJECT
    // Roles value and label.
    Q_PROPERTY(QAbstractItemModel *expiryChoices READ expiryChoices CONSTANT)
    Q_PROPERTY(QAbstractItemModel *useLimitChoices READ useLimitChoices CONSTANT)
    // Roles key and label.
    Q_PROPERTY(QAbstractItemModel *templates READ templates CONSTANT)
    Q_PROPERTY(int slowmodeStepCount READ slowmodeStepCount CONSTANT)
    Q_PROPERTY(QStringList pictureFilters READ pictureFilters CONSTANT)

public:
    explicit DialogRules(QObject *parent = nullptr);

    QAbstractItemModel *expiryChoices() const { return m_expiry; }
    QAbstractItemModel *useLimitChoices() const { return m_useLimits; }
    QAbstractItemModel *templates() const { return m_templates; }
    static int slowmodeStepCount();
    static QStringList pictureFilters();

    Q_INVOKABLE static QString slowmodeLabel(int seconds);
    Q_INVOKABLE static int slowmodeStepIndex(int seconds);
    Q_INVOKABLE static int slowmodeStepSeconds(int index);
    Q_INVOKABLE static QString defaultGuildName(const QString &displayName);
    // With a new sample code on every call.
    Q_INVOKABLE static QString joinHint();
    // What a pasted invite link holds: the part after its last "/", trimmed.
    Q_INVOKABLE static QString inviteCode(const QString &text);
    Q_INVOKABLE static bool canManageGuild(qint64 permissions);
    // { name, bytes, error } for a local file's URL; `error` is empty when it was read.
    Q_INVOKABLE static QVariantMap readPicture(const QUrl &url);
    Q_INVOKABLE static void copyText(const QString &text);

private:
    ChoiceListModel *m_expiry;
    ChoiceListModel *m_useLimits;
    ChoiceListModel *m_templates;
};

} // namespace orvell
