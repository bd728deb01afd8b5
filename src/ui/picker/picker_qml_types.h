#pragma once

// Makes the emoji and sticker pickers' models known to QML.

#include "picker_models.h"

#include <QQmlEngine>

namespace orvell::qml {

struct PickerGridModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PickerGridModel)
    QML_ANONYMOUS
};

struct EmojiPickerModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::EmojiPickerModel)
    QML_NAMED_ELEMENT(EmojiPickerModel)
};

struct StickerPickerModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::StickerPickerModel)
    QML_NAMED_ELEMENT(StickerPickerModel)
};

} // namespace orvell::qml
