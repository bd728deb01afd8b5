/*
 * Holds the fixed choices and checks behind the server and channel dialogs, then exposes them
 * through DialogRules. The free functions in the dialogs namespace do the work and take all they
 * need as arguments, such as the time zone or the random generator. DialogRules forwards to them,
 * adding only what belongs to the running application: the global generator, the clipboard and the
 * conversion of URLs to paths. Its constructor copies the choice tables into list models once, so
 * views bind to models that stay the same for the object's lifetime.
 */
#include "dialog_rules.h"

#include "chat_format.h"
#include "records/enums.h"
#include "state/guild_actions.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <algorithm>

namespace orvell::dialogs {

// Built once on first use. The order is the slider order, and slowmodeStepSeconds relies on the
// list never being empty.
const QList<int> &slowmodeSteps()
{
    static const QList<int> steps{0,   5,   10,  15,   30,   60,   120,
                                  300, 600, 900, 1800, 3600, 7200, 21600};
    return steps;
}

int slowmodeStepIndex(int seconds)
{
    // indexOf gives -1 for a value that is not a step. For example, 15 is found at index 3, while
    // 20 is missing and falls back to 0, the "off" position.
    const qsizetype index = slowmodeSteps().indexOf(seconds);
    return index < 0 ? 0 : static_cast<int>(index);
}

int slowmodeStepSeconds(int index)
{
    const QList<int> &steps = slowmodeSteps();
    // Clamping keeps at() within its bounds. With 14 steps, index 20 becomes 13 and gives 21600,
    // and -1 becomes 0 and gives 0.
    return steps.at(std::clamp<qsizetype>(index, 0, steps.size() - 1));
}

QString inviteUsageLine(int uses, std::optional<int> maxUses,
                        const std::optional<QDateTime> &expiresAt, const QTimeZone &zone)
{
    QString line = QStringLiteral("Использовано ") + QString::number(uses);
    // The limit is mentioned only when it is set and positive. With 3 uses, a limit of 0 and no
    // expiry, the line reads "Использовано 3 раз. Без срока действия."
    if (maxUses && *maxUses > 0)
        line += QStringLiteral(" из ") + QString::number(*maxUses);
    line += QStringLiteral(" раз. ");
    // An expiry that is set but holds an invalid date is worded like a missing one, so no empty
    // date reaches the text.
    if (expiresAt && expiresAt->isValid()) {
        line += QStringLiteral("Действует до ") +
                expiresAt->toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                QStringLiteral(".");
    } else {
        line += QStringLiteral("Без срока действия.");
    }
    return line;
}

const QList<Choice> &inviteExpiryChoices()
{
    // The values are hours, so 168 is 7 × 24 and 720 is 30 × 24.
    static const QList<Choice> choices{
        {0, QStringLiteral("Без срока")}, {1, QStringLiteral("1 час")},
        {24, QStringLiteral("1 день")},   {168, QStringLiteral("7 дней")},
        {720, QStringLiteral("30 дней")},
    };
    return choices;
}

const QList<Choice> &inviteUseChoices()
{
    static const QList<Choice> choices{
        {0, QStringLiteral("Без лимита")}, {1, QStringLiteral("1 вход")},
        {5, QStringLiteral("5 входов")},   {10, QStringLiteral("10 входов")},
        {25, QStringLiteral("25 входов")}, {100, QStringLiteral("100 входов")},
    };
    return choices;
}

const QList<GuildTemplate> &guildTemplates()
{
    static const QList<GuildTemplate> templates{
        {QStringLiteral("friends"), QStringLiteral("Друзья — общий чат и голосовой канал")},
        {QStringLiteral("gaming"), QStringLiteral("Игры — команды, моменты и голосовые комнаты")},
        {QStringLiteral("study"), QStringLiteral("Учёба — вопросы, материалы и голосовой канал")},
    };
    return templates;
}

QString defaultGuildName(const QString &displayName)
{
    // Trimming comes before the emptiness test, so a name made only of spaces also gives the bare
    // "Сервер".
    const QString name = displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("Сервер") : QStringLiteral("Сервер ") + name;
}

QString sampleInviteCode(QRandomGenerator &random)
{
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code += alphabet.at(static_cast<qsizetype>(random.bounded(alphabet.size())));
    return code;
}

QString joinHint(const QString &sampleCode)
{
    return QStringLiteral("например, ") + sampleCode;
}

bool canManageGuild(qint64 permissions)
{
    return hasPermission(permissions, Permission::manageServer);
}

bool pictureTooLarge(qint64 bytes)
{
    // The comparison is strict: 31457280 bytes pass and 31457281 are refused.
    return bytes > kMaxPictureBytes;
}

QString pictureFilter()
{
    return QStringLiteral("Картинки (*.png *.jpg *.jpeg *.jfif *.gif *.webp *.bmp *.ico)");
}

// Works through checks from cheap to costly: the path, the size on disk, opening, then the size
// actually read. Each failure returns at once with only the error filled in, so callers can use an
// empty error as the sign of success.
Picture readPicture(const QString &path)
{
    Picture picture;
    const QFileInfo info(path);
    // An empty path also stands for a URL that is not a local file, see DialogRules::readPicture.
    // Directories fail isFile() and get the same message.
    if (path.isEmpty() || !info.isFile()) {
        picture.error = QStringLiteral("Не удалось открыть картинку");
        return picture;
    }
    if (pictureTooLarge(info.size())) {
        picture.error = QStringLiteral("Картинка должна быть меньше 30 МБ");
        return picture;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        picture.error = QStringLiteral("Не удалось открыть картинку");
        return picture;
    }
    QByteArray bytes = file.readAll();
    // The file may have grown since it was measured.
    if (pictureTooLarge(bytes.size())) {
        picture.error = QStringLiteral("Картинка должна быть меньше 30 МБ");
        return picture;
    }
    // Name and bytes are filled in only after the last check, so a refused picture never carries
    // partial data.
    picture.name = info.fileName();
    picture.bytes = std::move(bytes);
    return picture;
}

} // namespace orvell::dialogs

namespace orvell {

std::span<const RowRole<ChoiceRow>> ChoiceRow::roles()
{
    // The role called "key" reads textKey, not the row's numeric key, which has no role here. The
    // table is static because the returned span only points at it.
    static constexpr RowRole<ChoiceRow> table[]{{"value", rowField<&ChoiceRow::value>},
                                                {"key", rowField<&ChoiceRow::textKey>},
                                                {"label", rowField<&ChoiceRow::label>}};
    return table;
}

namespace {

// Turns a choice table into a model owned by the parent.
ChoiceListModel *choiceModel(QObject *parent, const QList<dialogs::Choice> &choices)
{
    auto *model = new ChoiceListModel(parent);
    QList<ChoiceRow> rows;
    for (const dialogs::Choice &choice : choices)
        rows.append({rows.size(), choice.value, {}, choice.label});
    model->setRows(rows);
    return model;
}

ChoiceListModel *templateModel(QObject *parent)
{
    auto *model = new ChoiceListModel(parent);
    QList<ChoiceRow> rows;
    for (const dialogs::GuildTemplate &entry : dialogs::guildTemplates())
        rows.append({rows.size(), 0, entry.key, entry.label});
    model->setRows(rows);
    return model;
}

} // namespace

// All three models get this object as their parent, so they are deleted with it and need no
// destructor.
DialogRules::DialogRules(QObject *parent)
    : QObject(parent)
    , m_expiry(choiceModel(this, dialogs::inviteExpiryChoices()))
    , m_useLimits(choiceModel(this, dialogs::inviteUseChoices()))
    , m_templates(templateModel(this))
{}

int DialogRules::slowmodeStepCount()
{
    return static_cast<int>(dialogs::slowmodeSteps().size());
}

QStringList DialogRules::pictureFilters()
{
    return {dialogs::pictureFilter()};
}

QString DialogRules::slowmodeLabel(int seconds)
{
    // The qualification is needed: inside the class, the plain name would find this method itself
    // and recurse.
    return orvell::slowmodeLabel(seconds);
}

int DialogRules::slowmodeStepIndex(int seconds)
{
    return dialogs::slowmodeStepIndex(seconds);
}

int DialogRules::slowmodeStepSeconds(int index)
{
    return dialogs::slowmodeStepSeconds(index);
}

QString DialogRules::defaultGuildName(const QString &displayName)
{
    return dialogs::defaultGuildName(displayName);
}

QString DialogRules::joinHint()
{
    return dialogs::joinHint(dialogs::sampleInviteCode(*QRandomGenerator::global()));
}

QString DialogRules::inviteCode(const QString &text)
{
    return GuildActions::inviteCode(text);
}

bool DialogRules::canManageGuild(qint64 permissions)
{
    return dialogs::canManageGuild(permissions);
}

QVariantMap DialogRules::readPicture(const QUrl &url)
{
    const dialogs::Picture picture =
        dialogs::readPicture(url.isLocalFile() ? url.toLocalFile() : QString());
    if (!picture.error.isEmpty())
        return {{QStringLiteral("error"), picture.error}};
    return {{QStringLiteral("name"), picture.name},
            {QStringLiteral("bytes"), picture.bytes},
            {QStringLiteral("error"), QString()}};
}

void DialogRules::copyText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace orvell
