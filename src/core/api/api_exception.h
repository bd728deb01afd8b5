#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace orvell {

// A failed call to the service. `message` is a Russian sentence ready to be shown as it is.
class ApiException : public std::exception {
public:
    ApiException(int statusCode, QString message, std::optional<QString> error = std::nullopt);

    int statusCode() const noexcept { return m_statusCode; } // 0: no response was received
    const QString &message() const noexcept { return m_message; }
    const std::optional<QString> &error() const noexcept { return m_error; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_statusCode;
    QString m_message;
    std::optional<QString> m_error;
    QByteArray m_utf8;
};

// An upload ended by its cancellation token.
class UploadCancelled : public std::exception {
public:
    static QString text();
    const char *what() const noexcept override;
};

} // namespace orvell
