/*
 * Splits SDP text into its session part and m-sections, then reads or rewrites the msid of single
 * sections as plain text. Both msidOfMid() and withMsids() start from sections(), whose uniform
 * CRLF endings the line patterns and the splits rely on. The session part sits at index 0, so
 * their loops begin at 1.
 */
#include "sdp_msid.h"

#include <QRegularExpression>

namespace orvell::media::gst::sdp {

QStringList sections(const QString &sdp)
{
    QStringList out;
    QString current;
    const auto lines = sdp.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("m="))) {
            // Pushed even when empty, so a text that opens with "m=" still has its session part at
            // index 0.
            out << current;
            current.clear();
        }
        current += line + QStringLiteral("\r\n");
    }
    out << current;
    return out;
}

QString attribute(const QString &section, const QString &name)
{
    const QString prefix = QStringLiteral("a=") + name + QLatin1Char(':');
    const auto lines = section.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

Msid msidOfMid(const QString &sdp, const QString &mid)
{
    static const QRegularExpression ssrcMsid(QStringLiteral("^a=ssrc:\\d+ msid:(\\S+) (\\S+)"),
                                             QRegularExpression::MultilineOption);
    // attribute() returns an empty string for a missing line, so an empty mid would match the
    // first section without an a=mid line.
    if (mid.isEmpty())
        return {};
    const auto all = sections(sdp);
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString &section = all[i];
        if (attribute(section, QStringLiteral("mid")) != mid)
            continue;
        const QStringList parts =
            attribute(section, QStringLiteral("msid")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A lone stream id on a=msid gives way to an a=ssrc line, which names the track too:
        // "a=msid:s1" with "a=ssrc:7 msid:s1 t1" yields {s1, t1}.
        if (parts.size() >= 2)
            return {parts[0], parts[1]};
        const auto match = ssrcMsid.match(section);
        if (match.hasMatch())
            return {match.captured(1), match.captured(2)};
        if (parts.size() == 1)
            return {parts[0], QString()};
        return {};
    }
    return {};
}

QString withMsids(const QString &sdp, const QHash<int, Msid> &byPayloadType)
{
    static const QRegularExpression ssrcMsid(QStringLiteral("^(a=ssrc:\\d+ msid:)[^\\r\\n]*"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression msidLine(QStringLiteral("^a=msid:[^\\r\\n]*\\r\\n"),
                                             QRegularExpression::MultilineOption);
    const auto all = sections(sdp);
    QString out = all.value(0);
    for (qsizetype i = 1; i < all.size(); ++i) {
        QString section = all[i];
        // "m=audio 9 UDP/TLS/RTP/SAVPF 96 97": the formats follow the protocol.
        const QStringList mLine = section.section(QStringLiteral("\r\n"), 0, 0)
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const Msid *msid = nullptr;
        for (qsizetype f = 3; f < mLine.size() && !msid; ++f) {
            bool number = false;
            const int payloadType = mLine[f].toInt(&number);
            const auto it = byPayloadType.constFind(payloadType);
            // toInt() yields 0 for text such as "webrtc-datachannel", and 0 is a real payload
            // type, so `number` must be checked as well.
            if (number && it != byPayloadType.cend())
                msid = &it.value();
        }
        if (msid) {
            const QString value = msid->streamId + QLatin1Char(' ') + msid->trackId;
            // Group 1 keeps "a=ssrc:<n> msid:" and only the rest of the line changes.
            section.replace(ssrcMsid, QStringLiteral("\\1") + value);
            // The old lines go first, so the one appended next is the section's only a=msid line;
            // it can simply be appended because the section ends in CRLF.
            section.remove(msidLine);
            section += QStringLiteral("a=msid:") + value + QStringLiteral("\r\n");
        }
        out += section;
    }
    return out;
}

} // namespace orvell::media::gst::sdp
