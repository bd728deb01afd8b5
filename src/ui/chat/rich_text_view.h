#pragma once

// Message text as the views show it: the parsed blocks built into rich text in which every text
// from a message or a name is escaped, with the places of its custom emoji. Results are cached,
// so scrolling back over a message never parses it again; a generation counter tells the open
// views when names or the palette they were built with have changed.

#include "richtext/markdown.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace orvell {

class AppState;
class Theme;
struct StoreChanges;

// A custom emoji: drawn over its place in a text block (position is the place's character in
// the block's document), or alone.
struct RichEmoji {
    Q_GADGET
    Q_PROPERTY(int position MEMBER position CONSTANT)
    Q_PROPERTY(QString fileId MEMBER fileId CONSTANT)
    Q_PROPERTY(bool animated MEMBER animated CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
public:
    int position = 0;
    QString fileId;
    bool animated = false;
    QString name;
    double size = 0;
    bool operator==(const RichEmoji &) const = default;
};

struct ParagraphSource;

// One block of a message: "text" (rich text, html), "code" (html of the code) or "spoiler" (a
// paragraph that is exactly one spoiler; its hidden text in plain).
struct RichViewBlock {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString html MEMBER html CONSTANT)
    Q_PROPERTY(QString plain MEMBER plain CONSTANT)
    Q_PROPERTY(int emojiCount READ emojiCount CONSTANT)
    Q_PROPERTY(int spoilers READ spoilers CONSTANT)
public:
    QString kind;
    QString html;
    QString plain;
    QList<RichEmoji> emojis;
    // What the text is rebuilt from when a spoiler in it is revealed.
    std::shared_ptr<const ParagraphSource> source;

    int spoilers() const;
    int emojiCount() const { return static_cast<int>(emojis.size()); }
    Q_INVOKABLE orvell::RichEmoji emoji(int index) const { return emojis.value(index); }
    bool operator==(const RichViewBlock &other) const
    {
        return kind == other.kind && html == other.html && plain == other.plain &&
               emojis == other.emojis;
    }
};

struct RichView {
    Q_GADGET
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(bool emojiOnly MEMBER emojiOnly CONSTANT)
    // The base style the text was built with (emoji-only: size 40, line height 1.2), unscaled.
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
public:
    QList<RichViewBlock> blocks;
    bool emojiOnly = false;
    double size = 15;
    double lineHeight = 1.375;

    int count() const { return static_cast<int>(blocks.size()); }
    Q_INVOKABLE orvell::RichViewBlock block(int index) const { return blocks.value(index); }
    bool operator==(const RichView &) const = default;
};

// The base text style of a MessageText; sizes before the text scale.
struct RichStyle {
    double size = 15;
    double lineHeight = 1.375;
    QColor color; // invalid: the palette's text colour
    bool operator==(const RichStyle &) const = default;
};

class RichTextViews : public QObject {
    Q_OBJECT
    // Moves when a name shown in a built text, the current user or the palette changed: a view
    // that read it rebuilds (from the cache where nothing it shows changed).
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

public:
    using NameFn = std::function<QString(qint64 userId, std::optional<qint64> guildId)>;
    using OpenFn = std::function<void(const QUrl &url)>;

    explicit RichTextViews(QObject *parent = nullptr);
    ~RichTextViews() override;

    static RichTextViews *global();

    // Names and the current user come from the store, and its changes say when they moved.
    void attach(AppState *state);
    // For tests: names and the current user from functions; callers bump by nameChanged().
    void setSources(NameFn name, std::function<qint64()> me);
    // What opens a link that passed openLink(); the system's link opener by default.
    void setOpener(OpenFn opener) { m_opener = std::move(opener); }

    int generation() const { return m_generation; }

    // `guildId` 0: names without a server's nicknames. `trailing`: the text of the trailing
    // element put at the end of the last paragraph (empty: none).
    RichView build(const QString &content, qint64 guildId, const QString &trailing,
                   const RichStyle &style);
    Q_INVOKABLE orvell::RichView render(const QString &content, qint64 guildId,
                                        const QString &trailing, double size = 15,
                                        double lineHeight = 1.375, QColor color = {});
    // The text block again, its spoilers revealed by the given amounts (0 hidden, 1 shown).
    Q_INVOKABLE QString revealedHtml(const orvell::RichViewBlock &block,
                                     const QList<double> &reveal) const;
    // Gives a text view's document the picture that keeps places in the text, so that it is
    // never fetched (by the render thread, through the image cache); call before it is shown.
    Q_INVOKABLE static void keepPlaces(QObject *textDocument);
    // The custom emoji when the whole text is exactly one token, otherwise undefined.
    Q_INVOKABLE QVariant soleCustomEmoji(const QString &text) const;
    // Opens http and https links with a host through the opener; anything else is ignored.
    Q_INVOKABLE bool openLink(const QString &url) const;

    // Tells the open views that names or the palette changed.
    void nameChanged();

    // Work done so far, for tests and benchmarks.
    qint64 builds() const { return m_builds; }
    qint64 cacheHits() const { return m_hits; }

signals:
    void generationChanged();

private:
    struct Entry {
        RichView view;
        int generation = 0;
    };

    void onRecordsChanged(const StoreChanges &changes);
    void followTheme();
    void bump();

    NameFn m_name;
    std::function<qint64()> m_me;
    OpenFn m_opener;
    QPointer<AppState> m_state;
    QPointer<Theme> m_theme;
    QMetaObject::Connection m_stateConnection;
    QCache<QString, Entry> m_cache;
    // The names the built texts show, by user and server: a change elsewhere moves nothing.
    QHash<qint64, QHash<qint64, QString>> m_namesShown;
    qint64 m_meShown = 0;
    int m_generation = 0;
    qint64 m_builds = 0;
    qint64 m_hits = 0;
};

} // namespace orvell

Q_DECLARE_METATYPE(orvell::RichEmoji)
Q_DECLARE_METATYPE(orvell::RichViewBlock)
Q_DECLARE_METATYPE(orvell::RichView)
