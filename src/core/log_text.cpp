/*
 * Makes outside text fit for one quoted log line and gets a readable message out of an exception
 * pointer. The length limit counts characters taken from the input, so escapes can make the result
 * longer than the limit.
 */
#include "log_text.h"

namespace orvell {

QString logText(QStringView text, qsizetype maxLength)
{
    QString out;
    out.reserve(std::min(text.size(), maxLength) + 4);
    out += u'"';
    qsizetype taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before taking a character, so the mark appears only when something is left out:
        // with a limit of 3, "abc" stays whole and "abcd" ends in "…".
        if (taken == maxLength) {
            out += u'…';
            break;
        }
        const QChar c = text[i];
        // A surrogate pair counts as one character and is never split.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                   c.category() == QChar::Other_Surrogate ||
                   c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
        ++taken;
    }
    out += u'"';
    return out;
}

QString exceptionText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr; it must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orvell
