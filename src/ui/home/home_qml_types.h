/*
 * Registers view model classes with QML through small stand-alone gadgets, so the classes
 * themselves carry no registration macros. The gadgets hold no data; each one ties a C++ type to
 * its QML name and to the way QML may obtain it.
 */
#pragma once

// Makes the sign-in and home screens' view models known to QML.

#include "auth_model.h"
#include "home_layout.h"
#include "home_model.h"
#include "me_view.h"
#include "pending_call.h"
#include "sidebar_model.h"
#include "store_actions.h"
#include "voice_view.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct HomeLayoutForeign {
    Q_GADGET
    QML_FOREIGN(orvell::HomeLayout)
    QML_NAMED_ELEMENT(HomeLayout)
    QML_SINGLETON
public:
    static orvell::HomeLayout *create(QQmlEngine *, QJSEngine *)
    {
        orvell::HomeLayout *layout = orvell::HomeLayout::global();
        // The object is shared and global. Without this the engine would take ownership of the
        // singleton and delete it on shutdown.
        QJSEngine::setObjectOwnership(layout, QJSEngine::CppOwnership);
        return layout;
    }
};

struct HomeModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::HomeModel)
    QML_NAMED_ELEMENT(HomeModel)
};

struct AuthScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AuthScreenState)
    QML_NAMED_ELEMENT(AuthScreenState)
};

struct StoreActionsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::StoreActions)
    QML_NAMED_ELEMENT(StoreActions)
};

struct SidebarModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SidebarModel)
    QML_NAMED_ELEMENT(SidebarModel)
};

// QML can name this type but not create it; an instance has to come from C++.
struct VoiceViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::VoiceView)
    QML_NAMED_ELEMENT(VoiceView)
    QML_UNCREATABLE("made by the host")
};

struct MeViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::MeView)
    QML_NAMED_ELEMENT(MeView)
};

// Has no QML name: instances can be used when handed over, but not declared.
struct PendingCallForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PendingCall)
    QML_ANONYMOUS
};

} // namespace orvell::qml
