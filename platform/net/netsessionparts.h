// SPDX-License-Identifier: MIT
// What the session service's files (netsession.cpp and its host, guest and discovery parts)
// share and nothing else includes: one connection, and frames onto and off a socket.
#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include "platform/net/netcodec.h"
#include "platform/net/netsession.h"

struct CNetSessionService::CConnection {
  QTcpSocket* socket = nullptr;
  QTimer* timer = nullptr;  // the greeting's deadline, then the silence time-out
  bool greeted = false;     // host: its HELLO was accepted; guest: the WELCOME came
  bool admitted = false;    // a player of the game: host: the game admitted it; guest: greeted
  PlayerId player = 0;      // the player at the other end
  uint32_t sent = 0;        // the game's messages sent to it
  uint32_t taken = 0;       // its messages the game has taken
};

inline const uint8_t* BytesOf(const QByteArray& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.constData());
}

inline size_t SizeOf(const QByteArray& bytes) {
  return static_cast<size_t>(bytes.size());
}

inline QByteArray ToQt(const CNetBytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// Writes one whole frame; false when the socket does not take all of it (it is not open).
inline bool WriteFrame(QTcpSocket& socket, ENetFrameKind kind, const CNetBytes& payload) {
  const QByteArray frame = ToQt(EncodeNetFrame(kind, payload));
  return socket.write(frame) == frame.size();
}

// Takes the next frame off the socket when it has come whole; `maxPayload` is the longest
// payload allowed at this point of the conversation.
inline ENetScan TakeFrame(QTcpSocket& socket, size_t maxPayload, ENetFrameKind& kind,
                          QByteArray& payload) {
  const QByteArray header = socket.peek(kNetFrameHeader);
  CNetFrameHead head;
  const ENetScan scan =
      ScanNetFrame(BytesOf(header), static_cast<size_t>(socket.bytesAvailable()), maxPayload, head);
  if (scan == ENetScan::FRAME) {
    socket.skip(kNetFrameHeader);
    kind = head.kind;
    payload = socket.read(head.length);
  }
  return scan;
}
