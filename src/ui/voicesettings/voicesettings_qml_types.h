#pragma once

// Makes the voice page's view model, the push-to-talk key binding and the global key state
// known to QML.

#include "ptt_key_binding.h"
#include "voice_settings_model.h"

#include <QQmlEngine>

namespace orvell::qml {

struct VoiceSettingsModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::VoiceSettingsModel)
    QML_NAMED_ELEMENT(VoiceSettingsModel)
};

struct PttKeyBindingForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PttKeyBinding)
    QML_NAMED_ELEMENT(PttKeyBinding)
};

struct GlobalKeysViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::GlobalKeysView)
    QML_NAMED_ELEMENT(GlobalKeysView)
    QML_UNCREATABLE("Published by the application")
};

} // namespace orvell::qml
