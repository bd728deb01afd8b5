# One precompiled header for the libraries. Most of a library file's compile time went into parsing
# the same Qt, QCoro and standard headers again; these are parsed once per build tree instead.
# Only headers that read no per-module macro (QT_GUI_LIB and the like) belong here, so that one
# header serves targets that link different Qt modules.
add_library(orvell_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(orvell_pch PRIVATE Qt6::Core Qt6::Network QCoro6::Core)
target_precompile_headers(orvell_pch PRIVATE
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QVariant> <QCoroTask>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <utility> <vector>)

function(orvell_use_pch target)
  target_precompile_headers(${target} REUSE_FROM orvell_pch)
endfunction()
