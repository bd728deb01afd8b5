/*
 * Registers C++ classes with QML from outside, so that they need no registration macros of their
 * own. Each struct only carries the macros for one class. The two singletons also have a create(),
 * which hands the engine the existing global object by way of shared().
 */
#pragma once

// Makes the view models' types known to QML under the names the views use.

#include "appearance/appearance.h"
#include "appearance/theme.h"
#include "kit.h"
#include "painted_items.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

template <typename T>
T *shared(T *object, QJSEngine *engine)
{
    // Owned by start-up (or the application), not by the engine.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    Q_UNUSED(engine);
    return object;
}

struct ThemeForeign {
    Q_GADGET
    QML_FOREIGN(orvell::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static orvell::Theme *create(QQmlEngine *, QJSEngine *engine)
    {
        return shared(orvell::Theme::global(), engine);
    }
};

// Without create() the engine would construct a Kit of its own, whose toast slot would be separate
// from the one in Kit::global().
struct KitForeign {
    Q_GADGET
    QML_FOREIGN(orvell::Kit)
    QML_NAMED_ELEMENT(Kit)
    QML_SINGLETON
public:
    static orvell::Kit *create(QQmlEngine *, QJSEngine *engine)
    {
        return shared(orvell::Kit::global(), engine);
    }
};

// Views can name the type and use an instance given to them, but creating one in QML fails with
// this message.
struct AppearanceForeign {
    Q_GADGET
    QML_FOREIGN(orvell::Appearance)
    QML_NAMED_ELEMENT(Appearance)
    QML_UNCREATABLE("made at start-up")
};

struct ControlsThemeForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ControlsTheme)
    QML_VALUE_TYPE(controlsTheme)
};

// This and the item types below are created by the views themselves, as often as they are
// declared.
struct AuthImageForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AuthImage)
    QML_NAMED_ELEMENT(AuthImage)
};

struct LocalImageForeign {
    Q_GADGET
    QML_FOREIGN(orvell::LocalImage)
    QML_NAMED_ELEMENT(LocalImage)
};

struct SvgIconForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SvgIcon)
    QML_NAMED_ELEMENT(SvgIcon)
};

struct ShimmerBlockForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ShimmerBlock)
    QML_NAMED_ELEMENT(ShimmerBlock)
};

} // namespace orvell::qml
