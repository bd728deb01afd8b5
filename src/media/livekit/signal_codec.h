#pragma once

// The LiveKit signalling link carries one protobuf message per binary WebSocket frame: a
// SignalRequest from us, a SignalResponse from the server. This unit turns those into frames and
// back, and builds the URL the link is opened on. It owns no socket, so the engine and the
// loopback server share it and the tests need no network.

#include "livekit_rtc.pb.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>

namespace orvell::media::livekit {

// The protocol level we announce in the join URL. From 13 on, the server's leave says whether to
// resume or rejoin (LeaveRequest.action); from 15 on it also acknowledges requests that
// succeeded, which our engine would not read, so we stay below.
inline constexpr int kProtocolVersion = 13;

// A join response lists every participant and track of the room; even a large room stays far
// below this. Anything bigger is treated as hostile rather than parsed.
inline constexpr qsizetype kMaxFrameBytes = 4 * 1024 * 1024;

enum class DecodeError {
    None,
    EmptyFrame,
    FrameTooLarge,
    // Not a protobuf message: truncated, corrupted, or a string field that is not UTF-8.
    Malformed,
    // A well-formed message of a kind we do not speak (a newer server's); callers skip it.
    UnknownKind,
};

template <typename Message>
struct Decoded {
    DecodeError error = DecodeError::None;
    // For UnknownKind, the field number of the kind, for the log.
    int unknownField = 0;
    Message message;

    bool ok() const { return error == DecodeError::None; }
};

using DecodedResponse = Decoded<::livekit::SignalResponse>;
using DecodedRequest = Decoded<::livekit::SignalRequest>;

// The bytes of one binary frame, or nothing when the request carries no message (the server
// would drop it silently, so sending one is always our bug) or is too large to be a frame.
std::optional<QByteArray> encodeRequest(const ::livekit::SignalRequest &request);
DecodedResponse decodeResponse(QByteArrayView frame);

// The server's side of the same link, for the loopback server and for tests.
std::optional<QByteArray> encodeResponse(const ::livekit::SignalResponse &response);
DecodedRequest decodeRequest(QByteArrayView frame);

QString describe(DecodeError error);

struct JoinParams {
    // ws://, wss://, http:// or https://, with or without a path prefix.
    QUrl serverUrl;
    QString token;
    // Our application's version, sent as the SDK version.
    QString clientVersion;
    bool autoSubscribe = true;
    bool adaptiveStream = false;
    // Resume an existing session instead of joining afresh.
    bool reconnect = false;
    // Our participant sid from the session being resumed.
    QString participantSid;
    ::livekit::ReconnectReason reconnectReason = ::livekit::RR_UNKNOWN;
    QString os;
    QString osVersion;
    QString deviceModel;
};

// <server>/rtc?access_token=…&auto_subscribe=1&sdk=cpp&version=…&protocol=13, query values
// percent-encoded so that a '+' in a token is not read back as a space. Invalid when the server
// URL is not a WebSocket or HTTP URL.
QUrl joinUrl(const JoinParams &params);

} // namespace orvell::media::livekit
