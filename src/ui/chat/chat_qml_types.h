/*
 * Registers existing C++ classes with QML through small foreign structs, so the classes themselves
 * need no registration macros. Singletons come in two kinds: RichText and NowPlaying hand QML an
 * object that C++ shares and keeps, while Attachments and ChatFormat build a new object for the
 * engine that asks. Value types get the lowercase names QML requires of them. The uncreatable
 * types can be named in QML but reach it only as objects made in C++.
 */
#pragma once

// Makes the message views' C++ side known to QML: the rich text builder as the singleton
// "RichText" and the values it hands out.

#include "attachment_views.h"
#include "chat_format.h"
#include "chat_pane.h"
#include "composer.h"
#include "edit_history.h"
#include "files/media_cache.h"
#include "reaction_list_model.h"
#include "rich_text_view.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct RichTextForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RichTextViews)
    QML_NAMED_ELEMENT(RichText)
    QML_SINGLETON
public:
    static orvell::RichTextViews *create(QQmlEngine *, QJSEngine *)
    {
        orvell::RichTextViews *views = orvell::RichTextViews::global();
        // The engine would otherwise treat the singleton as its own and delete the shared object
        // when it shuts down.
        QJSEngine::setObjectOwnership(views, QJSEngine::CppOwnership);
        return views;
    }
};

struct RichViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RichView)
    QML_VALUE_TYPE(richView)
};

struct RichViewBlockForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RichViewBlock)
    QML_VALUE_TYPE(richViewBlock)
};

struct RichEmojiForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RichEmoji)
    QML_VALUE_TYPE(richEmoji)
};

struct EditHistoryViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::EditHistoryView)
    QML_NAMED_ELEMENT(EditHistoryView)
};

struct ChatPaneForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ChatPane)
    QML_NAMED_ELEMENT(ChatPane)
};

// QML sees this class as ComposerState, not under its C++ name.
struct ComposerForeign {
    Q_GADGET
    QML_FOREIGN(orvell::Composer)
    QML_NAMED_ELEMENT(ComposerState)
};

// The string is the error QML reports if markup tries to create one.
struct AttachmentQueueForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AttachmentQueue)
    QML_NAMED_ELEMENT(AttachmentQueue)
    QML_UNCREATABLE("a composer's attachments")
};

struct AttachmentViewsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AttachmentViews)
    QML_NAMED_ELEMENT(Attachments)
    QML_SINGLETON
public:
    // Ownership is left at the default here, so the engine deletes the object along with itself.
    static orvell::AttachmentViews *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::AttachmentViews;
    }
};

struct MediaSourceForeign {
    Q_GADGET
    QML_FOREIGN(orvell::MediaSource)
    QML_NAMED_ELEMENT(MediaSource)
};

struct NowPlayingForeign {
    Q_GADGET
    QML_FOREIGN(orvell::NowPlaying)
    QML_NAMED_ELEMENT(NowPlaying)
    QML_SINGLETON
public:
    static orvell::NowPlaying *create(QQmlEngine *, QJSEngine *)
    {
        orvell::NowPlaying *playing = &orvell::NowPlaying::instance();
        // The instance outlives any one engine, so its ownership stays in C++.
        QJSEngine::setObjectOwnership(playing, QJSEngine::CppOwnership);
        return playing;
    }
};

struct MessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::MessageListModel)
    QML_NAMED_ELEMENT(MessageListModel)
    QML_UNCREATABLE("a pane's rows")
};

struct ReactionListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ReactionListModel)
    QML_NAMED_ELEMENT(ReactionListModel)
};

struct ChatFormatForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ChatFormat)
    QML_NAMED_ELEMENT(ChatFormat)
    QML_SINGLETON
public:
    static orvell::ChatFormat *create(QQmlEngine *, QJSEngine *) { return new orvell::ChatFormat; }
};

} // namespace orvell::qml
