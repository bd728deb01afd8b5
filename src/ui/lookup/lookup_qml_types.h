/*
 * Each struct registers one existing class with QML under its own name, so the class's header need
 * not carry the QML macros. The structs hold no data and are never needed as objects; a further
 * type needs a struct of its own.
 */
#pragma once

// Makes forwarding, search and pinned messages' C++ side known to QML.

#include "forward_models.h"
#include "forwarded_view.h"
#include "result_lists.h"

#include <QQmlEngine>

namespace orvell::qml {

struct ForwardTargetsModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ForwardTargetsModel)
    QML_NAMED_ELEMENT(ForwardTargetsModel)
};

struct ForwardControllerForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ForwardController)
    QML_NAMED_ELEMENT(ForwardController)
};

struct ForwardedLinkForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ForwardedLink)
    QML_NAMED_ELEMENT(ForwardedLink)
};

struct SearchResultsModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SearchResultsModel)
    QML_NAMED_ELEMENT(SearchResultsModel)
};

struct PinsModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PinsModel)
    QML_NAMED_ELEMENT(PinsModel)
};

} // namespace orvell::qml
