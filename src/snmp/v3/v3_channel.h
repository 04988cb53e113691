// The messages between the SNMPv3 session and its worker process. A frame is a 32-bit body length
// followed by the body: one kind byte and the payload, little-endian integers and length-counted
// byte strings. Every read goes through V3ChannelReader, which refuses to pass its end, so that
// a frame from a broken worker is refused as a whole instead of being half used. Buffers that held
// pass phrases are wiped before they are freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/container/qar_holder.h"

class IQasPdu;
class IQasSnmpTarget;

// A frame body above this size is nonsense from a broken peer.
inline constexpr uint32_t kV3MaxFrameBody = 16u << 20;

// The little-endian 32-bit integer at `bytes`.
inline uint32_t v3_read_u32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}
// The body length a frame's 4-byte header announces; false when no body can be that long: empty,
// or above kV3MaxFrameBody.
inline bool v3_frame_body_length(const uint8_t* header, uint32_t* length) {
  *length = v3_read_u32(header);
  return *length != 0 && *length <= kV3MaxFrameBody;
}

enum V3FrameKind : uint8_t {
  kV3Request = 1,   // host to worker: operation, log masks, target, PDU
  kV3Log = 2,       // worker to host: one log line (logger, level, text)
  kV3Progress = 3,  // worker to host: a broadcast's responder count, after its discovery
  kV3Reply = 4,     // worker to host: status, then the target and PDU (or one pair per responder)
  kV3Taken = 5,     // worker to host: the request was read whole, its operation runs
};

enum V3Operation : uint8_t {
  kV3SendSync = 1,
  kV3Broadcast = 2,
};

// The loggers whose lines a worker forwards, by index in a log frame.
enum V3Logger : uint8_t {
  kV3LoggerSnmp = 0,
  kV3LoggerSocket = 1,
};

class V3ChannelWriter {
 public:
  // Starts a frame of the kind; the length is filled in by finish().
  explicit V3ChannelWriter(uint8_t kind);
  ~V3ChannelWriter();
  V3ChannelWriter(const V3ChannelWriter&) = delete;
  V3ChannelWriter& operator=(const V3ChannelWriter&) = delete;

  void put_u8(uint8_t value) { put(&value, 1); }
  void put_u16(uint16_t value);
  void put_i32(int32_t value) { put_u32(static_cast<uint32_t>(value)); }
  void put_u32(uint32_t value);
  void put_i64(int64_t value);
  void put_bytes(const void* data, size_t length);
  // A null text is written as absent, which get_text reads back as null.
  void put_text(const char* text);

  // False when memory ran out at some point: the frame must not be sent.
  bool ok() const { return ok_; }
  // The whole frame, its length set.
  const uint8_t* finish(size_t* length);

 private:
  void put(const void* data, size_t length);

  uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
  bool ok_ = true;
};

class V3ChannelReader {
 public:
  // Over a frame body (the kind byte first).
  V3ChannelReader(const uint8_t* data, size_t length) : next_(data), end_(data + length) {}

  bool get_u8(uint8_t* value);
  bool get_u16(uint16_t* value);
  bool get_i32(int32_t* value);
  bool get_u32(uint32_t* value);
  bool get_i64(int64_t* value);
  // A byte string; *data points into the frame.
  bool get_bytes(const uint8_t** data, size_t* length);
  // A text written by put_text: *absent is set for a null one. Refuses embedded NUL bytes.
  bool get_text(std::string* text, bool* absent);
  bool at_end() const { return next_ == end_; }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
};

// The target's fields; pass phrases only when `secrets` is set (requests carry them, replies
// never).
void v3_put_target(V3ChannelWriter* writer, IQasSnmpTarget* target, bool secrets);
// A new target of the kind the frame names, with every field it carries. kErrDecode for a frame
// that does not read; the statuses of the factories and setters otherwise.
int v3_get_target(V3ChannelReader* reader, IQasSnmpTarget** out);
// Writes what the frame carries into an existing target of the same kind; pass phrases are never
// taken from it. kErrDecode when the frame does not read or names another kind.
int v3_read_target_into(V3ChannelReader* reader, IQasSnmpTarget* target);

// Header, binding statuses and bindings of the PDU; the bindings travel as the system's own BER.
// The encoder's status when a binding cannot be carried.
int v3_put_pdu(V3ChannelWriter* writer, IQasPdu* pdu);
// Overwrites the PDU with what the frame carries, reusing its bindings where it can. kErrDecode
// for a frame that does not read; the PDU is then left as it was.
int v3_read_pdu_into(V3ChannelReader* reader, IQasPdu* pdu);

// A reply's target and PDU, read into copies first, so that nothing of a frame that breaks off
// later reaches the caller's objects. Of the target, only what the worker learnt from the agent
// is taken: the engine id, and a broadcast responder's address. What the host sent (version, user,
// security level, protocols, context, port, time-out, retries, message size) stays the host's,
// whatever the frame says: the worker parses what devices send, and a fault there must not retune
// the host's later requests.
class V3StagedReply {
 public:
  // Reads the target over a clone of `target` (the frame carries no pass phrases; the clone keeps
  // the caller's), then the PDU. kErrDecode for a frame that does not read; the status of a clone
  // or factory otherwise.
  int read(V3ChannelReader* reader, IQasSnmpTarget* target);
  // Moves what was read into `pdu` and the engine id into `target`, which takes the address too
  // when it stands for a `responder` of a broadcast request.
  int apply(IQasSnmpTarget* target, IQasPdu* pdu, bool responder = false);
  // The PDU read, before it is applied.
  IQasPdu* pdu() { return pdu_.get(); }

 private:
  QarHolder<IQasSnmpTarget> target_;
  QarHolder<IQasPdu> pdu_;
};
