#pragma once

// Makes the message views' C++ side known to QML: the rich text builder as the singleton
// "RichText" and the values it hands out.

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

} // namespace orvell::qml
