/*
 * Builds the exceptions for failed calls and cancelled uploads, texts included.
 */
#include "api/api_exception.h"

namespace orvell {

// m_utf8 reads m_message, which is declared earlier; the parameter is already moved from.
ApiException::ApiException(int statusCode, QString message, std::optional<QString> error)
    : m_statusCode(statusCode)
    , m_message(std::move(message))
    , m_error(std::move(error))
    , m_utf8(m_message.toUtf8())
{}

QString UploadCancelled::text()
{
    return QStringLiteral("Загрузка отменена");
}

const char *UploadCancelled::what() const noexcept
{
    return "Загрузка отменена";
}

} // namespace orvell
