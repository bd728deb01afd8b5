#pragma once

// Makes the emoji and sticker pages' lists and rules ("EmojiAdminRules") known to QML.

#include "emoji_admin_lists.h"
#include "emoji_admin_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct EmojiAdminRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::EmojiAdminRules)
    QML_NAMED_ELEMENT(EmojiAdminRules)
    QML_SINGLETON
public:
    static orvell::EmojiAdminRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::EmojiAdminRules;
    }
};

struct GuildEmojiListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::GuildEmojiListModel)
    QML_NAMED_ELEMENT(GuildEmojiListModel)
};

struct GuildStickerListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::GuildStickerListModel)
    QML_NAMED_ELEMENT(GuildStickerListModel)
};

} // namespace orvell::qml
