// RequestSession: SNMPv1 and SNMPv2c requests over the system's own BER codec and datagram
// sockets: request-id matching, retries, time-outs, splitting of too-big requests, broadcast.
// A session serves one thread at a time; each request opens a new socket.
#pragma once

#include <cstddef>
#include <new>

#include "corvane/iqas_pdu.h"
#include "runtime/qar_memory.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/session/iqas_session.h"
#include "snmp/session/session_socket.h"
#include "snmp/target/iqas_snmp_target.h"

// Sends one part of a split request whole; *split becomes non-zero when that part must be split
// in turn, into that many parts.
class QasPartSender {
 public:
  virtual int send_part(IQasPdu* part, size_t* split) = 0;

 protected:
  ~QasPartSender() = default;
};

// Splits `pdu` into n parts, sends each through `sender` (splitting again as it asks) and merges
// their replies into `pdu`, in order. A part that fails ends the request with its status, and the
// bindings not yet answered go back into `pdu`.
int qas_send_in_parts(IQasPdu* pdu, size_t n, QasPartSender* sender);

// The same with a callable int(IQasPdu* part, size_t* split) as the sender.
template <typename Send>
int qas_send_in_parts(IQasPdu* pdu, size_t n, Send send) {
  struct Sender : QasPartSender {
    Send& send;
    explicit Sender(Send& s) : send(s) {}
    int send_part(IQasPdu* part, size_t* split) override { return send(part, split); }
  } sender(send);
  return qas_send_in_parts(pdu, n, static_cast<QasPartSender*>(&sender));
}

// Whether a reply's variable bindings answer the request's: the same names in order for GET and
// SET, as many as were asked for GETNEXT. Other requests are not matched.
bool qas_reply_answers_bindings(IQasPdu* request, IQasPdu* reply);

class RequestSession : public IQasSession, public SessionSocket {
 public:
  RequestSession() = default;
  ~RequestSession() override;

  // One is made and released for every request: object blocks, never throwing.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  int send_sync(IQasPdu* pdu, IQasSnmpTarget* target) override;
  int send_sync(IQasSnmpPacket* packet) override;
  int send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) override;
  int send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target, IQasSnmpPacketList** out) override;
  // Nothing calls it.
  virtual int reserved_session();

  // Encodes with a new request id and sends once through the socket held, without waiting.
  int send_no_reply(IQasPdu* pdu, IQasSnmpTarget* target);
  // A new encoded message with a fresh request id, and error status and index 0 (but GetBulk's);
  // *written (may be null) receives the count of variable bindings the encoder wrote, counted
  // from the end of the list.
  IQasRawPacket* encode_request(IQasPdu* pdu, IQasSnmpTarget* target, int* err, size_t* written);

 private:
  // The split is shared with the SNMPv3 session.
  friend int qas_send_in_parts(IQasPdu* pdu, size_t n, QasPartSender* sender);
  friend class RequestSessionControl;

  // The pieces of a split.
  static int fragment_pdu(IQasPdu* pdu, size_t n, IQarPtrList<IQasPdu>** out);
  static void merge_fragment_replies(IQarPtrList<IQasPdu>* fragments, IQasPdu* pdu);
  // Whether a broadcast reply's sender is of the destination's network.
  static bool accept_broadcast_sender(IQarNetworkAddress* destination, IQarNetworkAddress* sender);
  // Whether a decoded datagram is the reply to the request sent with `target`: its request id, a
  // Response of the request's version. kOk, -251 or -250 (skip it). *bindings_answer tells whether
  // its bindings answer the request's (the same names in order for GET and SET, as many for
  // GETNEXT).
  static int check_reply(IQasPdu* request, IQasSnmpTarget* target, IQasPdu* reply,
                         IQasSnmpTarget* reply_target, bool* bindings_answer);
  // One request of the whole PDU, with its tries; *fragments becomes non-zero when the PDU does not
  // fit the message or its reply is too big: into how many parts it should be split.
  int send_whole(IQasPdu* pdu, IQasSnmpTarget* target, size_t* fragments);
  // A datagram from the destination taken as the reply to `pdu` when it is one: kOk with the reply
  // in `pdu`, -210 for tooBig, -251 or -250 to skip it, another failure to end the request:
  // kErrNoSuchData for a reply whose bindings do not answer the request (nothing of it is taken).
  int take_reply(IQasPdu* pdu, IQasSnmpTarget* target, IQasRawPacket* datagram);
  int fragment_process(IQasPdu* pdu, IQasSnmpTarget* target, size_t n);
  // send_whole, and for an SNMPv1 GET answered noSuchName the rest asked again without the
  // binding it names (ask_without_missing).
  int send_answered(IQasPdu* pdu, IQasSnmpTarget* target, size_t* split);
  // After a noSuchName reply to the GET `pdu`: the binding it names reads as NULL and the others
  // are asked again, each time without the ones found missing, until a reply without error
  // answers them (each message with its own tries). kOk leaves `pdu` as noSuchName for its first
  // missing binding, every other binding answered; or with the refusal that ended the asking.
  int ask_without_missing(IQasPdu* pdu, IQasSnmpTarget* target);
  static int search_new_packet(IQasSnmpPacketList* list, IQarNetworkAddress* sender, bool* is_new);
  // -251 or -250 when the datagram does not answer `pdu`.
  int add_broadcast_reply(IQasSnmpPacketList* list, IQasRawPacket* datagram,
                          IQarNetworkAddress* sender, IQasPdu* pdu, IQasSnmpTarget* target);

  // Each datagram is decoded here first, so that one that does not answer changes nothing of the
  // caller's; made on first use and reused for the session's later replies.
  IQasPdu* reply_pdu_ = nullptr;
  IQasSnmpTarget* reply_target_ = nullptr;
};
