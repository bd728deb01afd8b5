/*
 * Gives existing classes their QML names through foreign wrapper structs, so the classes
 * themselves need no QML registration macros. StageRules is the one singleton here.
 */
#pragma once

// Makes the voice stage's view models and rules known to QML.

#include "share_picker_model.h"
#include "stage_model.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct StageModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::StageModel)
    QML_NAMED_ELEMENT(StageModel)
};

struct StageRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::StageRules)
    QML_NAMED_ELEMENT(StageRules)
    QML_SINGLETON
public:
    // The engine takes ownership of the returned object, so each call has to hand out a fresh one
    // that nothing else deletes.
    static orvell::StageRules *create(QQmlEngine *, QJSEngine *) { return new orvell::StageRules; }
};

struct VoiceSessionForeign {
    Q_GADGET
    QML_FOREIGN(orvell::VoiceSession)
    QML_NAMED_ELEMENT(VoiceSession)
};

struct SharePickerModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SharePickerModel)
    QML_NAMED_ELEMENT(SharePickerModel)
};

struct ShareThumbnailForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ShareThumbnail)
    QML_NAMED_ELEMENT(ShareThumbnail)
};

} // namespace orvell::qml
