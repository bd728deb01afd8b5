#pragma once

// The msid lines of SDP texts. Our webrtcbin version writes a track's msid only on a=ssrc lines,
// with a track name of its own, while the signalling announces each track by its id before the
// offer: we write the msid we promised into our descriptions, and read the peer's back.

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvell::media::gst::sdp {

struct Msid {
    QString streamId;
    QString trackId;
    bool operator==(const Msid &) const = default;
};

// The session part first, then each m-section from its "m=" line; every line ends in CRLF.
QStringList sections(const QString &sdp);
// The value of a section's first "a=<name>:" line, or empty.
QString attribute(const QString &section, const QString &name);
// The msid of the m-section with this mid: its a=msid line, else the one on an a=ssrc line.
Msid msidOfMid(const QString &sdp, const QString &mid);
// Every m-section sending one of these payload types gets that track's msid: one a=msid line,
// and the same on its a=ssrc lines. Other sections are left alone.
QString withMsids(const QString &sdp, const QHash<int, Msid> &byPayloadType);

} // namespace orvell::media::gst::sdp
