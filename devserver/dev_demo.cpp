/*
 * Fills a devserver Store with sample data in two ways: a small hand-written scene with two
 * servers and some conversations, or a large account scaled by GenerateOptions. The helpers draw
 * pictures, synthesise sounds and put their bytes into the store first, so that an attachment,
 * emoji or icon can carry the resulting file id. Both seeders work from the records others point
 * to towards those that point: users, then servers with roles, members and channels, then
 * messages. References and ids obtained early are used to the end, so moving a step up usually
 * breaks a later one. Message ids are made from message dates, which is why the history advances a
 * running clock.
 */
#include "dev_demo.h"

#include "dev_media.h"
#include "dev_store.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace devserver {

namespace {

// A picture with a gradient and a few circles: enough to tell pictures apart in the demo.
QImage demoPicture(int width, int height, QRgb from, QRgb to, quint32 seed)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromRgb(from));
    gradient.setColorAt(1, QColor::fromRgb(to));
    // A new QImage of a given size starts with uninitialised pixels, so this opaque fill has to
    // cover the whole area before the circles go on.
    painter.fillRect(image.rect(), gradient);
    // The generator is local and seeded by the caller, so drawing takes no numbers from the
    // sequence that picks the messages.
    QRandomGenerator random(seed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Alpha runs from 40 to 99, which leaves the gradient visible through overlapping circles.
        painter.setBrush(QColor(255, 255, 255, 40 + random.bounded(60)));
        // The bound is at least 11, so tiny pictures still get a valid range. For 128 x 128 it is
        // 32 and the radius falls between 10 and 41.
        const int r = 10 + random.bounded(std::max(11, std::min(width, height) / 4));
        painter.drawEllipse(QPoint(random.bounded(width), random.bounded(height)), r, r);
    }
    return image;
}

// Draws a round face in the given colour on a 64 x 64 picture. The corners outside the circle stay
// transparent, so it can sit on any background.
QImage emojiPicture(QRgb color)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Clears the uninitialised pixels; without it the corners would show whatever the memory held.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgb(color));
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(QRect(4, 4, 56, 56));
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(20, 22, 7, 9));
    painter.drawEllipse(QRect(37, 22, 7, 9));
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. From 200 the arc
    // runs 140 degrees to 340, passing the bottom at 270, which makes a smile.
    painter.drawArc(QRect(18, 26, 28, 22), 200 * 16, 140 * 16);
    return image;
}

// A mono 16-bit WAV of a short chirp, for the soundboard.
QByteArray chirpWav(double fromHz, double toHz, int ms)
{
    const int rate = 22050;
    // At 22050 samples a second, 700 ms gives 15435 samples.
    const int samples = rate * ms / 1000;
    // Two bytes per sample; the buffer may start uninitialised because the loop writes every
    // sample.
    QByteArray data(samples * 2, Qt::Uninitialized);
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / samples;
        // The phase is summed step by step instead of computed from the time, so the wave stays
        // continuous while its frequency slides from fromHz to toHz.
        phase += 2 * M_PI * (fromHz + (toHz - fromHz) * t) / rate;
        // Half a sine over the whole sound: silent at the start, loudest in the middle, fading
        // again at the end, so playback neither starts nor stops with a click.
        const double envelope = std::sin(M_PI * t);
        // The peak of 12000 stays well inside the 16-bit range. voiceNote scales its bars by the
        // same figure, so the two must change together.
        qToLittleEndian<qint16>(static_cast<qint16>(12000 * envelope * std::sin(phase)),
                                data.data() + 2 * i);
    }
    QByteArray wav;
    // WAV numbers are little-endian on any host, so they are converted explicitly before being
    // appended.
    const auto put32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto put16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 for the rest of the 44-byte header, plus
    // the samples.
    put32(36 + data.size());
    wav.append("WAVEfmt ");
    // The 16-byte format block: PCM, one channel, the sample rate, bytes per second (22050 * 2 =
    // 44100), bytes per frame and bits per sample. A change of rate, channels or sample width has
    // to be carried through all of these.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(data.size());
    wav.append(data);
    return wav;
}

// Encodes the picture as PNG, stores the bytes and describes them. The size is that of the encoded
// file, the width and height are in pixels. The file is in the store once this returns, even if
// the caller keeps just the id, as for the club's icon.
Attachment imageAttachment(Store &store, const QString &name, const QImage &image)
{
    const QByteArray bytes = pngBytes(image);
    Attachment a;
    a.id = store.storeFile(bytes, name, QStringLiteral("image/png"));
    a.filename = name;
    a.contentType = QStringLiteral("image/png");
    a.size = bytes.size();
    a.width = image.width();
    a.height = image.height();
    return a;
}

// Stores the bytes under the given name and type and returns their description. Dimensions,
// duration and kind stay at their defaults; voiceNote and videoClip set what they need afterwards.
Attachment fileAttachment(Store &store, const QString &name, const QString &type,
                          const QByteArray &bytes)
{
    Attachment a;
    a.id = store.storeFile(bytes, name, type);
    a.filename = name;
    a.contentType = type;
    a.size = bytes.size();
    return a;
}

// A voice note: a WAV chirp with the bar heights a recorder would have measured.
Attachment voiceNote(Store &store, int ms)
{
    const QByteArray wav = chirpWav(300, 600, ms);
    Attachment a =
        fileAttachment(store, QStringLiteral("voice.wav"), QStringLiteral("audio/wav"), wav);
    a.kind = QStringLiteral("voice");
    a.durationMs = ms;
    // Skips the 44-byte header that chirpWav writes and counts 16-bit samples. A longer header
    // there would shift every bar here.
    const qsizetype samples = (wav.size() - 44) / 2;
    const int bars = 48;
    for (int bar = 0; bar < bars; ++bar) {
        int peak = 0;
        // Multiplying before dividing makes neighbouring bars meet without gaps or overlap. For
        // 2400 ms there are 52920 samples: bar 0 covers 0 to 1101 and bar 1 covers 1102 to 2204.
        for (qsizetype i = samples * bar / bars; i < samples * (bar + 1) / bars; ++i)
            peak = std::max(peak,
                            std::abs(int(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i))));
        // Scales the loudest sample to one byte: 12000 becomes 255 and 6000 becomes 127. Values
        // above 127 need reading back as unsigned.
        a.waveform.append(char(std::min(255, peak * 255 / 12000)));
    }
    return a;
}

// A short clip with a size and a duration, so that the chat shows it with a poster.
Attachment videoClip(Store &store, const QString &name, int width, int height, int ms)
{
    Attachment a =
        fileAttachment(store, name, QStringLiteral("video/mp4"), headerOnlyMp4(width, height, ms));
    // The same dimensions and duration went into the file itself, so the description and the file
    // agree.
    a.width = width;
    a.height = height;
    a.durationMs = ms;
    return a;
}

// Adds a channel that belongs to no server: guildId keeps its default, by which seedGenerated
// later passes such channels over. Callers hold the returned reference while adding further
// channels, so the container must keep its elements in place, as std::map does.
Channel &addConversation(Store &store, const QString &kind, const QList<qint64> &members,
                         const QString &name = {}, std::optional<qint64> owner = std::nullopt)
{
    Channel channel;
    channel.id = store.ids.next();
    channel.kind = kind;
    channel.name = name;
    channel.memberIds = members;
    channel.ownerId = owner;
    return store.channels[channel.id] = std::move(channel);
}

// Adds a server whose owner is already a member, without roles. seedGenerated relies on this: its
// owner may fall outside the slice of users a server gets, yet still has to belong to it. As with
// conversations, the returned reference outlives later insertions.
Guild &addGuild(Store &store, const QString &name, qint64 ownerId, const QString &inviteCode)
{
    Guild guild;
    guild.id = store.ids.next();
    guild.name = name;
    guild.ownerId = ownerId;
    guild.inviteCode = inviteCode;
    guild.members[ownerId] = Member{ownerId, {}};
    return store.guilds[guild.id] = std::move(guild);
}

// Returns the id and not a reference, since the next append may move the roles in memory. Members
// name their roles by this id.
qint64 addRole(Store &store, Guild &guild, const QString &name, std::optional<int> color,
               int position, qint64 permissions, bool hoist, bool selfAssignable)
{
    // Filled by position, so the order here must follow the fields of Role.
    Role role{store.ids.next(), name, color, position, permissions, hoist, selfAssignable};
    guild.roles.append(role);
    return role.id;
}

// Appends without sorting, so callers add categories in rising position. The returned id is what
// channels are attached to.
qint64 addCategory(Store &store, Guild &guild, const QString &name, int position)
{
    const Category category{store.ids.next(), name, position};
    guild.categories.append(category);
    return category.id;
}

// Records a friendship from both sides. Requests are mirrored, so "incoming" for one is "outgoing"
// for the other; other states, such as "friend", read the same from both.
void befriend(Store &store, qint64 a, qint64 b, const QString &aSeesB)
{
    store.friendships[a][b] = aSeesB;
    const QString bSeesA = aSeesB == QLatin1String("outgoing")   ? QStringLiteral("incoming")
                           : aSeesB == QLatin1String("incoming") ? QStringLiteral("outgoing")
                                                                 : aSeesB;
    store.friendships[b][a] = bSeesA;
}

// Builds a message dated `at`; mentions are read from the "<@id>" tokens in its text.
Message textMessage(Store &store, qint64 authorId, const QString &content, const QDateTime &at)
{
    Message m;
    // The id is derived from the message's own date, not from the moment of seeding, so sorting by
    // id follows the invented history.
    m.id = store.ids.at(at.toMSecsSinceEpoch());
    m.authorId = authorId;
    m.content = content;
    m.createdAt = at;
    static const QRegularExpression mention(QStringLiteral("<@(\\d+)>"));
    // A person named twice is listed twice. Emoji tokens begin with "<:" and are not matched.
    for (auto it = mention.globalMatch(content); it.hasNext();)
        m.mentions.append(it.next().captured(1).toLongLong());
    return m;
}

// Texts picked by index, several with markup so that formatting shows up in the history. The
// demo's thread reads entries 8 to 13 directly, so at least 14 must remain; the other uses wrap at
// the array's size.
const char *const kChatter[] = {
    "Всем привет! Как выходные?",
    "Кто-нибудь уже пробовал новую сборку?",
    "Да, вчера ставил — работает заметно быстрее.",
    "У меня ноутбук перестал греться, красота.",
    "Сегодня созвон в семь, не забудьте.",
    "Я немного опоздаю, начинайте без меня.",
    "**Напоминание:** отчёты до пятницы.",
    "Кто знает хорошее место пообедать рядом с офисом?",
    "Попробуй столовую на втором этаже, там неплохо.",
    "Залил исправление, посмотрите, пожалуйста.",
    "Посмотрел, пара замечаний в ревью.",
    "`make test` проходит, можно сливать.",
    "Отличная работа, спасибо!",
    "Кто возьмёт задачу с уведомлениями?",
    "Могу я, если никто не против.",
    "Смотрите, какой закат сегодня был.",
    "Вау, где это снимали?",
    "С крыши нашего дома :)",
    "Коллеги, завтра выключат свет с 10 до 12.",
    "Спасибо, что предупредил.",
    "А запись вчерашней встречи где-нибудь есть?",
    "Выложу в канал новостей чуть позже.",
    "||Спойлер: финал сезона просто огонь||",
    "Не читал, но одобряю.",
    "Напишите, если нужна помощь с настройкой.",
    "Всё заработало, спасибо большое!",
    "Кто-нибудь играет сегодня вечером?",
    "Я в деле, после девяти.",
    "Ссылка на документацию: https://example.org/docs",
    "Сохранил себе, спасибо.",
};

} // namespace

// Builds the hand-written scene, mostly seen from Anna's side: her servers, friends, requests and
// unread messages. Every user gets the same password.
void seedDemo(Store &store, const QString &password)
{
    // The fixed seed repeats the same authors, texts and gaps from run to run, while the dates
    // move with the present.
    QRandomGenerator random(42);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Everything seeded is dated in the past, oldest first, so ids keep growing with time.
    QDateTime clock = now.addDays(-6);

    // Hands back the id alone, because everything below refers to users by id.
    const auto user = [&](const char *name, const QString &display, const char *status,
                          bool online) -> qint64 {
        User &u = store.addUser(QString::fromLatin1(name), display, password);
        u.status = QString::fromLatin1(status);
        u.alwaysOnline = online;
        return u.id;
    };
    const qint64 anna = user("anna", QStringLiteral("Анна Смирнова"), "online", false);
    const qint64 boris = user("boris", QStringLiteral("Борис Петров"), "online", true);
    const qint64 vera = user("vera", QStringLiteral("Вера Ковалёва"), "idle", true);
    const qint64 grisha = user("grisha", QStringLiteral("Григорий Орлов"), "dnd", true);
    const qint64 dasha = user("dasha", QStringLiteral("Дарья Лебедева"), "online", false);
    const qint64 egor = user("egor", QStringLiteral("Егор Соколов"), "online", true);
    const qint64 zhenya = user("zhenya", QStringLiteral("Женя Волкова"), "online", false);
    const qint64 ilya = user("ilya", QStringLiteral("Илья"), "online", true);
    store.user(vera)->customStatus = QStringLiteral("В отпуске до понедельника");
    store.user(egor)->customStatus = QStringLiteral("🎮 Играю");

    // Server one: the club, owned by Anna.
    Guild &club = addGuild(store, QStringLiteral("Орвелл Клуб"), anna, QStringLiteral("orvell"));
    club.welcomeMessage = QStringLiteral("Добро пожаловать! Загляните в #правила.");
    club.iconId = imageAttachment(store, QStringLiteral("icon.png"),
                                  demoPicture(128, 128, 0xff5865f2, 0xffeb459e, 7))
                      .id;
    // The position ranks the role: 3 stands above the developers' 2 and the members' 1. Boris, who
    // holds the first two roles, ranks by the higher one.
    const qint64 modRole = addRole(store, club, QStringLiteral("Модератор"), 0x3ba55c, 3,
                                   8 | 16 | 32 | 256, true, false);
    const qint64 devRole =
        addRole(store, club, QStringLiteral("Разработчик"), 0x5865f2, 2, 4 | 128, true, true);
    const qint64 memberRole =
        addRole(store, club, QStringLiteral("Участник"), std::nullopt, 1, 0, false, true);
    // Anna became a member when the server was added, so just her roles are set; the others get
    // new entries.
    club.members[anna].roleIds = {modRole};
    club.members[boris] = Member{boris, {modRole, devRole}};
    club.members[vera] = Member{vera, {devRole}};
    club.members[grisha] = Member{grisha, {memberRole}};
    club.members[dasha] = Member{dasha, {memberRole}};
    club.members[egor] = Member{egor, {}};
    club.members[zhenya] = Member{zhenya, {devRole, memberRole}};
    club.members[ilya] = Member{ilya, {memberRole}};

    const qint64 general = addCategory(store, club, QStringLiteral("Общее"), 0);
    const qint64 dev = addCategory(store, club, QStringLiteral("Разработка"), 1);
    Channel &rules = store.addChannel(club, QStringLiteral("правила"), "text", std::nullopt, 0);
    Channel &lobby = store.addChannel(club, QStringLiteral("общий"), "text", general, 0);
    Channel &news = store.addChannel(club, QStringLiteral("новости"), "text", general, 1);
    Channel &lounge = store.addChannel(club, QStringLiteral("Голосовая"), "voice", general, 2);
    Channel &code = store.addChannel(club, QStringLiteral("код"), "text", dev, 0);
    code.slowmodeSeconds = 30;
    store.addChannel(club, QStringLiteral("Созвон"), "voice", dev, 1);

    // Returns a copy, because a reference into the list could dangle after the next append.
    const auto emoji = [&](const QString &name, QRgb color) {
        const Attachment a = imageAttachment(store, name + ".png", emojiPicture(color));
        club.emojis.append(Emoji{store.ids.next(), name, a.id, false});
        return club.emojis.back();
    };
    const Emoji party = emoji(QStringLiteral("orvell_party"), 0xffffcc4d);
    emoji(QStringLiteral("orvell_cool"), 0xff57f287);
    const Attachment stickerFile = imageAttachment(
        store, QStringLiteral("sticker.png"), demoPicture(160, 160, 0xfffee75c, 0xffed4245, 3));
    club.stickers.append(Emoji{store.ids.next(), QStringLiteral("Ура"), stickerFile.id, false});
    const qint64 stickerId = club.stickers.back().id;
    const auto sound = [&](const QString &name, const QString &glyph, double a, double b, int ms) {
        const Attachment file = fileAttachment(store, QStringLiteral("sound.wav"),
                                               QStringLiteral("audio/wav"), chirpWav(a, b, ms));
        club.sounds.append(Sound{store.ids.next(), name, glyph, file.id, ms});
    };
    sound(QStringLiteral("Фанфары"), QStringLiteral("🎺"), 440, 880, 700);
    sound(QStringLiteral("Бульк"), QStringLiteral("💧"), 900, 300, 300);
    // Voice states are keyed by user, so one person can be in a single voice channel at a time.
    store.voiceStates[boris] = VoiceState{boris, club.id, lounge.id, false, false};
    store.voiceStates[vera] = VoiceState{vera, club.id, lounge.id, true, false};

    // Server two: games, owned by Boris.
    Guild &games = addGuild(store, QStringLiteral("Игротека"), boris, QStringLiteral("games"));
    const qint64 playerRole =
        addRole(store, games, QStringLiteral("Игрок"), 0xe67e22, 1, 0, true, true);
    games.members[anna] = Member{anna, {playerRole}};
    games.members[egor] = Member{egor, {playerRole}};
    games.members[ilya] = Member{ilya, {}};
    const qint64 gamesCat = addCategory(store, games, QStringLiteral("Игры"), 0);
    Channel &tavern = store.addChannel(games, QStringLiteral("таверна"), "text", gamesCat, 0);
    Channel &party2 = store.addChannel(games, QStringLiteral("Пати"), "voice", gamesCat, 1);
    store.voiceStates[egor] = VoiceState{egor, games.id, party2.id, false, true};

    // Conversations and friends.
    Channel &dm = addConversation(store, QStringLiteral("dm"), {anna, boris});
    Channel &group = addConversation(store, QStringLiteral("group"), {anna, vera, grisha},
                                     QStringLiteral("Поход в выходные"), anna);
    befriend(store, anna, boris, QStringLiteral("friend"));
    befriend(store, anna, vera, QStringLiteral("friend"));
    befriend(store, anna, grisha, QStringLiteral("friend"));
    // Seen from Anna's side: Dasha has asked her, and she has asked Egor.
    befriend(store, anna, dasha, QStringLiteral("incoming"));
    befriend(store, anna, egor, QStringLiteral("outgoing"));
    befriend(store, boris, egor, QStringLiteral("friend"));

    // History. Steps of a few minutes keep the day dividers and grouping interesting.
    const auto tick = [&] {
        // Each step is 30 to 1529 seconds. The 341 messages below average about 13 minutes apart,
        // some three days in all, which fits in the six days before now. Many more messages would
        // run into the future.
        clock = clock.addSecs(30 + random.bounded(1500));
        return clock;
    };
    const QList<qint64> talkers{anna, boris, vera, grisha, zhenya, ilya, egor};
    const auto mention = [](qint64 id) { return QStringLiteral("<@%1>").arg(id); };

    store.post(rules, textMessage(store, anna,
                                  QStringLiteral("# Правила\n1. Уважайте друг друга.\n"
                                                 "2. Без спама.\n3. Спойлеры — под ||спойлер||."),
                                  tick()));
    Message &welcome =
        store.post(news, textMessage(store, anna,
                                     QStringLiteral("Мы запустили собственный сервер! "
                                                    "Приглашайте друзей: код **orvell**."),
                                     tick()));
    // Just the id is kept for the later forward, as the next post to this channel may move the
    // message.
    const qint64 welcomeId = welcome.id;
    // The token carries the id of the emoji's file, not of the emoji record.
    store.post(news,
               textMessage(store, boris,
                           QStringLiteral("Ура! <:orvell_party:%1>").arg(party.fileId), tick()));

    qint64 pollMessageId = 0;
    qint64 readMark = 0;
    // Most lobby messages are plain chatter; fixed indexes add one special feature each, so every
    // kind of message turns up at a known place.
    for (int i = 0; i < 240; ++i) {
        const qint64 author = talkers[random.bounded(talkers.size())];
        QString text = QString::fromUtf8(kChatter[random.bounded(int(std::size(kChatter)))]);
        // Hits 5, 42, 79 and so on, unless Anna is the author, so she does not mention herself.
        // The messages whose text is cleared or replaced below (41, 120, 150, 160) fall outside
        // this series, so no mention outlives its text.
        if (i % 37 == 5 && author != anna)
            text = mention(anna) + QStringLiteral(", глянь, пожалуйста, когда будет минутка.");
        Message m = textMessage(store, author, text, tick());
        // Replies to one of the last three messages. The first case is 11, when the lobby already
        // holds enough to look back on.
        if (i > 3 && i % 11 == 0)
            m.replyToId = lobby.messages[lobby.messages.size() - 1 - random.bounded(3)].id;
        if (i % 9 == 0)
            m.reactions.append(Reaction{QStringLiteral("👍"), {boris, vera}});
        if (i % 23 == 0)
            m.reactions.append(
                Reaction{QStringLiteral("<:%1:%2>").arg(party.name, party.fileId), {anna}});
        if (i == 40)
            m.attachments.append(
                imageAttachment(store, QStringLiteral("закат.png"),
                                demoPicture(640, 400, 0xfff39c12, 0xff8e44ad, 11)));
        if (i == 41) {
            m.content.clear();
            m.attachments.append(
                imageAttachment(store, QStringLiteral("фото1.png"),
                                demoPicture(480, 640, 0xff1abc9c, 0xff2c3e50, 12)));
            m.attachments.append(
                imageAttachment(store, QStringLiteral("фото2.png"),
                                demoPicture(640, 480, 0xff3498db, 0xff9b59b6, 13)));
        }
        if (i == 60)
            m.attachments.append(
                videoClip(store, QStringLiteral("прогулка.mp4"), 640, 360, 12'000));
        if (i == 90)
            m.attachments.append(fileAttachment(
                store, QStringLiteral("заметки.txt"), QStringLiteral("text/plain"),
                QStringLiteral("Список дел на неделю\n- созвон\n- релиз\n").toUtf8()));
        // The author is changed after the message is built, which leaves its id and date alone.
        // Option ids come from the store, and the lists hold the users who voted.
        if (i == 120) {
            m.content.clear();
            m.authorId = vera;
            m.poll = Poll{QStringLiteral("Куда идём в пятницу?"),
                          {PollOption{store.ids.next(), QStringLiteral("Кино"), {boris, vera}},
                           PollOption{store.ids.next(), QStringLiteral("Боулинг"), {grisha}},
                           PollOption{store.ids.next(), QStringLiteral("Остаёмся дома"), {}}},
                          false,
                          false};
        }
        if (i == 150) {
            m.content.clear();
            m.stickerId = stickerId;
        }
        // The forward points by id at a message in another channel, the news post saved above.
        if (i == 160) {
            m.content = QStringLiteral("Смотрите, что было в новостях");
            m.forwardedFromId = welcomeId;
        }
        // The earlier text is kept with the time it was written, while the message itself shows
        // the current text.
        if (i == 180) {
            m.editedAt = m.createdAt.addSecs(60);
            m.edits.append({QStringLiteral("Черновик: ") + m.content, m.createdAt});
        }
        if (i == 200)
            m.pinnedAt = m.createdAt.addSecs(120);
        const Message &posted = store.post(lobby, std::move(m));
        if (posted.poll)
            pollMessageId = posted.id;
        // Messages 226 to 239 and Grisha's mention after the loop come later than this mark, which
        // leaves 15 beyond it.
        if (i == 225)
            readMark = posted.id;
    }
    Q_UNUSED(pollMessageId);
    // Anna has read most of the lobby: the rest, with a mention among it, is unread.
    store.post(lobby,
               textMessage(store, grisha, mention(anna) + QStringLiteral(" ты с нами?"), tick()));
    store.lastRead[{anna, lobby.id}] = readMark;
    store.lastRead[{anna, rules.id}] = rules.lastMessageId().value_or(0);

    // A thread started from one lobby message.
    const qint64 starter = lobby.messages[100].id;
    Channel &thread =
        store.addChannel(club, QStringLiteral("Обсуждение релиза"), "thread", std::nullopt, 0);
    thread.parentId = lobby.id;
    // The link is kept in both directions: the thread names its first message, and threadOfMessage
    // leads from that message back to the thread. Both have to be set.
    thread.starterMessageId = starter;
    thread.creatorId = boris;
    store.threadOfMessage.insert(starter, thread.id);
    for (int i = 0; i < 6; ++i)
        store.post(thread,
                   textMessage(store, talkers[i], QString::fromUtf8(kChatter[i + 8]), tick()));

    // A step of 7 shares no factor with the 30 texts, so each one appears exactly once here.
    for (int i = 0; i < 30; ++i)
        store.post(code,
                   textMessage(store, talkers[(i + 1) % talkers.size()],
                               QString::fromUtf8(kChatter[(i * 7) % std::size(kChatter)]), tick()));
    for (int i = 0; i < 25; ++i)
        store.post(tavern,
                   textMessage(store, i % 2 ? egor : boris,
                               QString::fromUtf8(kChatter[(i * 5 + 3) % std::size(kChatter)]),
                               tick()));
    for (int i = 0; i < 20; ++i)
        store.post(dm, textMessage(store, i % 3 ? boris : anna,
                                   QString::fromUtf8(kChatter[(i * 3 + 1) % std::size(kChatter)]),
                                   tick()));
    Message note = textMessage(store, boris, QString(), tick());
    note.attachments.append(voiceNote(store, 2400));
    store.post(dm, std::move(note));
    // Of the 21 messages, those from index 16 on stay unread: four texts and the voice note.
    store.lastRead[{anna, dm.id}] = dm.messages[15].id;
    for (int i = 0; i < 15; ++i)
        store.post(group,
                   textMessage(store, QList<qint64>{anna, vera, grisha}[i % 3],
                               QString::fromUtf8(kChatter[(i * 11 + 2) % std::size(kChatter)]),
                               tick()));
    store.lastRead[{anna, group.id}] = group.lastMessageId().value_or(0);
}

// Builds a large account around the user "bench", who owns every generated server. The random
// choices follow options.seed. options.users counts "bench" too, and the long channel at the end
// is added only when asked for.
void seedGenerated(Store &store, const QString &password, const GenerateOptions &options)
{
    QRandomGenerator random(options.seed);
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, so the product starts as
    // qint64.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(30) * 24 * 3600 * 1000;
    const qint64 bench =
        store.addUser(QStringLiteral("bench"), QStringLiteral("Нагрузка"), password).id;

    // "bench" takes place 0, which is why the loop counts from 1.
    QList<qint64> people{bench};
    for (int i = 1; i < options.users; ++i) {
        User &u = store.addUser(QStringLiteral("user%1").arg(i),
                                QStringLiteral("Пользователь %1").arg(i), QString());
        // The same remainder selects the status, so the users who are always online are those
        // marked "online".
        u.alwaysOnline = i % 3 == 0;
        u.status = QStringList{"online", "idle", "dnd"}[i % 3];
        people.append(u.id);
    }

    // Messages are spread over 30 days, in time order across the whole account.
    const qint64 totalMessages =
        qint64(options.servers) * options.channelsPerServer * options.messagesPerChannel;
    // For 20,000 messages the step is 129,600 ms. The inner bound avoids dividing by zero, the
    // outer one keeps the clock moving when there are more messages than milliseconds.
    const qint64 stepMs =
        std::max<qint64>(1, qint64(30) * 24 * 3600 * 1000 / std::max<qint64>(1, totalMessages));
    qint64 at = start;

    for (int s = 0; s < options.servers; ++s) {
        Guild &guild = addGuild(store, QStringLiteral("Сервер %1").arg(s + 1), bench,
                                QStringLiteral("gen%1").arg(s + 1));
        // Roles 0 to 6 each get one permission bit, from 1 to 64; the last gets 1 again instead of
        // 128. Positions run from 1 to 8.
        for (int r = 0; r < 8; ++r)
            addRole(store, guild, QStringLiteral("Роль %1").arg(r + 1),
                    r % 2 ? std::optional<int>(int(random.generate() & 0xffffff)) : std::nullopt,
                    r + 1, r == 7 ? 1 : (1 << r), r % 3 == 0, r % 2 == 0);
        // The first server holds every user, to have one long member list; the others stop at
        // membersPerServer.
        const int memberCount =
            s == 0 ? options.users : std::min(options.users, options.membersPerServer);
        for (int m = 0; m < memberCount; ++m) {
            // Each server takes a run of users starting 37 places further on, wrapping at the end:
            // with 100 users, the third begins at 74. The count never exceeds the number of
            // people, so nobody comes up twice.
            const qint64 id = people[(s * 37 + m) % people.size()];
            QList<qint64> roles;
            for (const Role &role : guild.roles) {
                if (random.bounded(4) == 0)
                    roles.append(role.id);
            }
            guild.members[id] = Member{id, roles};
        }
        // One category for every five channels, and at least one so that the remainder below is
        // defined.
        const int categories = std::max(1, options.channelsPerServer / 5);
        QList<qint64> categoryIds;
        for (int c = 0; c < categories; ++c)
            categoryIds.append(
                addCategory(store, guild, QStringLiteral("Раздел %1").arg(c + 1), c));
        // Channels are dealt out over the categories in turn. With ten channels and two
        // categories, index 7 lands in the second category at position 3. Every fifth channel is a
        // voice channel.
        for (int c = 0; c < options.channelsPerServer; ++c) {
            const bool voice = c % 5 == 4;
            store.addChannel(guild,
                             voice ? QStringLiteral("Голос %1").arg(c + 1)
                                   : QStringLiteral("канал-%1").arg(c + 1),
                             voice ? "voice" : "text", categoryIds[c % categories], c / categories);
        }
    }

    // Fill channels round-robin so that ids stay ordered by time across channels.
    std::map<qint64, std::vector<qint64>> membersOf;
    // Copies the member ids into vectors, so that an author can be picked by index.
    for (const auto &[id, guild] : store.guilds) {
        for (const auto &[userId, member] : guild.members)
            membersOf[id].push_back(userId);
    }
    // These pointers are used only while messages are posted; the long channel is added after
    // their last use.
    QList<Channel *> text;
    for (auto &[id, channel] : store.channels) {
        // Passes over conversations, which have no server, and servers of other owners, so data
        // already in the store gets no filler.
        if (channel.guildId && store.guild(channel.guildId)->ownerId == bench &&
            channel.kind != QLatin1String("voice"))
            text.append(&channel);
    }
    if (text.isEmpty())
        return;
    // The total also counted voice channels, so their share goes to the text ones: 10,000 messages
    // over 80 text channels make 125 each, not 100. Rounding up may post slightly more than the
    // total.
    const qint64 perChannel = totalMessages / text.size() + (totalMessages % text.size() ? 1 : 0);
    for (qint64 n = 0; n < perChannel; ++n) {
        for (Channel *channel : text) {
            const std::vector<qint64> &members = membersOf[channel->guildId];
            const qint64 author = members[random.bounded(int(members.size()))];
            Message m =
                textMessage(store, author,
                            QString::fromUtf8(kChatter[random.bounded(int(std::size(kChatter)))]),
                            QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
            if (random.bounded(10) == 0)
                m.reactions.append(Reaction{QStringLiteral("👍"), {author}});
            // Adds "bench" to the mentions without a token in the text, so about one message in
            // twenty counts as a mention while reading like the rest.
            if (random.bounded(20) == 0)
                m.mentions.append(bench);
            store.post(*channel, std::move(m));
            at += stepMs;
        }
    }

    if (options.longChannelMessages <= 0 || store.guilds.empty())
        return;
    Guild &first = store.guilds.begin()->second;
    Channel &feed = store.addChannel(first, QStringLiteral("лента"), "text", std::nullopt, 99);
    const std::vector<qint64> &members = membersOf[first.id];
    // A few pictures, shared by the messages that show one.
    QList<Attachment> pictures;
    for (int i = 0; i < 4; ++i) {
        QImage picture(480, 270, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 80, 140, 200));
        pictures.append(
            imageAttachment(store, QStringLiteral("снимок-%1.png").arg(i + 1), picture));
    }
    // Gaps below average 45 seconds, so starting that far back per message ends the channel close
    // to now: 1000 messages begin 12.5 hours ago.
    qint64 feedAt =
        QDateTime::currentMSecsSinceEpoch() - qint64(options.longChannelMessages) * 45'000;
    qint64 previous = 0;
    int ownPictures = 0;
    // Dividing by 3 first gives runs of three: messages 0 to 2 come from member 0, 3 to 5 from
    // member 7, the next from 14, wrapping at the member count.
    for (int n = 0; n < options.longChannelMessages; ++n) {
        // Runs of one author, so that grouping shows as it does in a real channel.
        const qint64 author = members[(n / 3 * 7) % members.size()];
        QString content = QString::fromUtf8(kChatter[random.bounded(int(std::size(kChatter)))]);
        // Three messages in ten carry heavier markup. The mention is put into the text before the
        // message is built, because textMessage collects mentions from there.
        switch (n % 10) {
        case 1:
            content = QStringLiteral(
                          "<@%1>, глянь **это** _когда будет минутка_: https://example.org/n/%2")
                          .arg(members[(n * 13) % members.size()])
                          .arg(n);
            break;
        case 4:
            content += QStringLiteral("\n```cpp\nint answer() {\n    return %1;\n}\n```").arg(n);
            break;
        case 7:
            content = QStringLiteral("~~старое~~ __новое__ `код` ||%1||").arg(content);
            break;
        default:
            break;
        }
        Message m =
            textMessage(store, author, content, QDateTime::fromMSecsSinceEpoch(feedAt, Qt::UTC));
        // A negative option shares the four pictures among messages 5, 20, 35 and so on; zero adds
        // none, and a positive one gives that many messages a picture of their own.
        if (options.longChannelImages < 0 && n % 15 == 5)
            m.attachments.append(pictures[n % pictures.size()]);
        // Spreads the pictures evenly: 1000 messages with 300 pictures give a step of 3, and the
        // cap ends it after message 897. The lower bound of 1 covers more pictures than messages.
        if (options.longChannelImages > 0 &&
            n % std::max(1, options.longChannelMessages / options.longChannelImages) == 0 &&
            ownPictures < options.longChannelImages) {
            QImage picture(480, 270, QImage::Format_RGB32);
            // Hue and saturation cycle with different periods, so a pair comes back only after
            // 1800 pictures.
            picture.fill(QColor::fromHsv((ownPictures * 37) % 360, 120 + ownPictures % 100, 200));
            m.attachments.append(
                imageAttachment(store, QStringLiteral("кадр-%1.png").arg(++ownPictures), picture));
        }
        // Read before previous is overwritten below, so the reply points at the message just
        // before this one.
        if (n % 12 == 11 && previous)
            m.replyToId = previous;
        // The id has to be saved before the message is moved into the store.
        previous = m.id;
        store.post(feed, std::move(m));
        feedAt += 30'000 + random.bounded(30'000);
    }
}

} // namespace devserver
