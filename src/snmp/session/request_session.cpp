#include "snmp/session/request_session.h"

#include <cstring>

#include "corvane/qar_status.h"
#include "platform/windows.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_packet_parts.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_request_id.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"

namespace {

// Error statuses of a reply: tooBig splits the request; noSuchName names the object an SNMPv1
// agent lacks.
constexpr int kTooBig = 1;
constexpr int kNoSuchName = 2;

IQarLogger* logger() { return snmp_logger.get(); }

const char* text_of(IQarNetworkAddress* address) {
  const char* text = address != nullptr ? address->get_text() : nullptr;
  return text != nullptr ? text : "";
}

// A position on a list, given back when the scope ends.
template <typename T>
class ListCursor {
 public:
  ListCursor(IQarPtrList<T>* list, int* err) : list_(list), pos_(list->create_position(err)) {}
  ~ListCursor() {
    if (pos_ != nullptr) list_->release_position(pos_);
  }
  ListCursor(const ListCursor&) = delete;
  ListCursor& operator=(const ListCursor&) = delete;

  bool ok() const { return pos_ != nullptr; }
  T* get() { return list_->get_at(pos_); }
  void next() { list_->move_next(pos_); }

 private:
  IQarPtrList<T>* list_;
  QarPtrListPosition<T>* pos_;
};

// Moves every variable binding of `from` to the end of `to`. One that cannot be appended (no
// memory) is released rather than leaked.
void move_bindings(IQasPdu* from, IQasVarBindList* to) {
  while (IQasVarBind* var_bind = from->pop_front_var_bind()) {
    if (to->append(var_bind) != kOk) var_bind->release();
  }
}

// After a failed split: the fragments' variable bindings, in order, and then those never moved
// into a fragment go back into the PDU that was split.
void give_back_bindings(IQarPtrList<IQasPdu>* fragments, IQasPdu* pdu) {
  QarHolder<IQasVarBindList> all(qas_create_var_bind_list(static_cast<int*>(nullptr)));
  if (all.get() == nullptr) return;
  int err = kOk;
  ListCursor<IQasPdu> cursor(fragments, &err);
  if (!cursor.ok()) return;
  for (IQasPdu* fragment = cursor.get(); fragment != nullptr;
       cursor.next(), fragment = cursor.get()) {
    move_bindings(fragment, all.get());
  }
  move_bindings(pdu, all.get());
  pdu->set_var_bind_list(all.take());
}

// Retries below -1 would make retries + 1 a count of billions: no try is made for them either.
uint32_t tries_of(IQasSnmpTarget* target) {
  int retries = target->get_retries();
  return retries < 0 ? 0 : static_cast<uint32_t>(retries) + 1;
}

// Milliseconds left of a budget after the time spent since *start; *start moves to now.
int spend(int budget, DWORD* start) {
  DWORD now = GetTickCount();
  DWORD elapsed = now - *start;
  *start = now;
  return elapsed >= static_cast<DWORD>(budget) ? 0 : budget - static_cast<int>(elapsed);
}

// Whether two names are the same OID. Names that were encoded or decoded keep their BER content,
// which is canonical, so equal bytes settle it without making either text.
bool same_name(IQasOid* a, IQasOid* b) {
  if (a == nullptr || b == nullptr) return a == b;
  size_t a_length = 0;
  size_t b_length = 0;
  const unsigned char* a_ber = QasOid::from(a)->cached_ber(&a_length);
  const unsigned char* b_ber = QasOid::from(b)->cached_ber(&b_length);
  if (a_ber != nullptr && b_ber != nullptr && a_length == b_length &&
      std::memcmp(a_ber, b_ber, a_length) == 0) {
    return true;
  }
  return QasOid::from(a)->equals(QasOid::from(b));
}

// Whether a reply carries the request's names, in order.
bool same_names(IQasPdu* request, IQasPdu* reply) {
  IQasVarBindList* asked = request->get_var_bind_list();
  IQasVarBindList* answered = reply->get_var_bind_list();
  size_t count = asked != nullptr ? asked->get_count() : 0;
  if ((answered != nullptr ? answered->get_count() : 0) != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!same_name(asked->get_at(i)->get_oid(), answered->get_at(i)->get_oid())) return false;
  }
  return true;
}

bool answers_bindings(IQasPdu* request, IQasPdu* reply) {
  int type = request->get_type();
  if (type != kGet && type != kSet && type != kGetNext) return true;
  if (type != kGetNext) return same_names(request, reply);
  IQasVarBindList* asked = request->get_var_bind_list();
  IQasVarBindList* answered = reply->get_var_bind_list();
  return (asked != nullptr ? asked->get_count() : 0) ==
         (answered != nullptr ? answered->get_count() : 0);
}

// Whether the reply's bindings can be taken for what the request asked: a reply without error
// must answer them, and a noSuchName reply must carry the request's own and name one of them.
// A refusal is never read as values, so any bindings do for it.
bool fits_request(IQasPdu* request, IQasPdu* reply, bool bindings_answer) {
  int error_status = reply->get_error_status();
  if (error_status == 0) return bindings_answer;
  if (error_status != kNoSuchName) return true;
  IQasVarBindList* asked = request->get_var_bind_list();
  int64_t count = asked != nullptr ? static_cast<int64_t>(asked->get_count()) : 0;
  int64_t index = reply->get_error_index();
  return index >= 1 && index <= count && same_names(request, reply);
}

}  // namespace

bool qas_reply_answers_bindings(IQasPdu* request, IQasPdu* reply) {
  return answers_bindings(request, reply);
}

namespace {

// What a request makes of the datagrams that arrive while it waits.
class ReplySink {
 public:
  virtual void on_try(uint32_t t) = 0;
  virtual void on_receive_failure(int /*err*/) {}
  // One datagram from `sender` (the sink may take the address). Returns true when the tries end
  // with *status; false keeps waiting, *status (when written) becoming the try's status.
  virtual bool take(IQasRawPacket* datagram, QarHolder<IQarNetworkAddress>* sender,
                    int* status) = 0;
  // The same for a datagram too big for the receive buffer, whose sender may be unknown (null).
  virtual bool take_oversize(IQarNetworkAddress* sender, int* status) = 0;
  // Whether the status a try ended with ends the tries that remain.
  virtual bool ends_tries(int /*status*/) { return false; }

 protected:
  ~ReplySink() = default;
};

// The send-and-wait loop of every request: the same message sent once per try, then every
// datagram that arrives within the try's time-out handed to the sink, which checks each where it
// enters. A receive failure other than a time-out ends the tries; so does a failed send.
int exchange(SessionSocket* socket, IQasRawPacket* message, IQarNetworkAddress* destination,
             int timeout, uint32_t tries, ReplySink* sink) {
  int status = kErrTimeout;
  for (uint32_t t = 0; t < tries; ++t) {
    sink->on_try(t);
    status = socket->send(message, destination);
    if (status != kOk) return status;
    status = kErrTimeout;
    int budget = timeout;
    DWORD start = GetTickCount();
    while (budget > 0) {
      IQarNetworkAddress* from = nullptr;
      int err = kOk;
      QarHolder<IQasRawPacket> datagram(socket->receive(budget, &from, &err));
      QarHolder<IQarNetworkAddress> sender(from);
      if (datagram.get() == nullptr && err == kErrResponseTooBig) {
        if (sink->take_oversize(sender.get(), &status)) return status;
      } else if (datagram.get() == nullptr) {
        sink->on_receive_failure(err);
        if (err != kErrTimeout) return err;
        status = kErrTimeout;
        break;
      } else if (sink->take(datagram.get(), &sender, &status)) {
        return status;
      }
      budget = spend(budget, &start);
    }
    if (sink->ends_tries(status)) return status;
  }
  return status;
}

}  // namespace

RequestSession::~RequestSession() {
  if (reply_pdu_ != nullptr) reply_pdu_->release();
  if (reply_target_ != nullptr) reply_target_->release();
}

void RequestSession::release() { delete this; }

int RequestSession::reserved_session() { return kErrNotSupported; }

IQasRawPacket* RequestSession::encode_request(IQasPdu* pdu, IQasSnmpTarget* target, int* err,
                                              size_t* written) {
  int status = kOk;
  QarHolder<IQasRawPacket> packet(qas_create_raw_packet(&status));
  if (packet.get() == nullptr) {
    if (err != nullptr) *err = status;
    return nullptr;
  }
  pdu->set_request_id(qas_next_request_id());
  // A request carries no error, whatever an earlier reply left in the PDU; GetBulk's two fields
  // are its own parameters.
  if (pdu->get_type() != kGetBulk) {
    pdu->set_error_status(0);
    pdu->set_error_index(0);
  }
  size_t count = 0;
  status = qas_get_trans_stream_registry()->encode(pdu, target, packet.get(), &count);
  if (written != nullptr) *written = count;
  if (err != nullptr) *err = status;
  return status == kOk ? packet.take() : nullptr;
}

int RequestSession::send_no_reply(IQasPdu* pdu, IQasSnmpTarget* target) {
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr)
    return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasRawPacket> packet(encode_request(pdu, target, &status, nullptr));
  if (packet.get() == nullptr) return status;
  return send(packet.get(), target->get_address());
}

int RequestSession::send_sync(IQasPdu* pdu, IQasSnmpTarget* target) {
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr)
    return kErrBadArgument;
  int status = open(target->get_address()->get_type(), target->get_port());
  if (status != kOk) return status;
  size_t fragments = 0;
  status = send_answered(pdu, target, &fragments);
  // A SET is all or nothing: its parts would be written one by one, and a part refused could not
  // undo those written before it. It fails as too big instead.
  if (fragments != 0 && pdu->get_type() != kSet) return fragment_process(pdu, target, fragments);
  return status;
}

int RequestSession::send_sync(IQasSnmpPacket* packet) {
  return qas_with_packet_parts(
      packet, [this](IQasPdu* pdu, IQasSnmpTarget* target) { return send_sync(pdu, target); });
}

int RequestSession::send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) {
  return qas_with_packet_parts(packet, [this, out](IQasPdu* pdu, IQasSnmpTarget* target) {
    return send_broad_cast_sync(pdu, target, out);
  });
}

int RequestSession::send_whole(IQasPdu* pdu, IQasSnmpTarget* target, size_t* fragments) {
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr)
    return kErrBadArgument;
  IQarNetworkAddress* destination = target->get_address();
  int status = kOk;
  size_t written = 0;
  QarHolder<IQasRawPacket> packet(encode_request(pdu, target, &status, &written));
  if (packet.get() == nullptr) {
    if (status == kErrRequestTooBig) {
      IQasVarBindList* list = pdu->get_var_bind_list();
      size_t count = list != nullptr ? list->get_count() : 0;
      // All bindings written and still too big: halve the list. Some written: parts of as many
      // as fitted. None, not even the last alone: no split can help, and none is asked for.
      if (written == count) {
        *fragments = 2;
      } else if (written != 0) {
        *fragments = (count + written - 1) / written;
      }
    }
    return status;
  }
  size_t length = packet.get()->get_length();
  int64_t max_size = target->get_max_message_size();
  if (max_size > 0 && length > static_cast<uint64_t>(max_size)) {
    size_t m = static_cast<size_t>(max_size);
    *fragments = (m + length - 1) / m;
    return kErrRequestTooBig;
  }

  // The one reply to this request: from the destination, with its request id, decodable.
  struct Unicast : ReplySink {
    RequestSession* session;
    IQasPdu* pdu;
    IQasSnmpTarget* target;
    IQarNetworkAddress* destination;
    QarHolder<IQarNetworkAddress> responder;

    Unicast(RequestSession* s, IQasPdu* p, IQasSnmpTarget* t)
        : session(s), pdu(p), target(t), destination(t->get_address()) {}
    void on_try(uint32_t t) override {
      logger()->log(kLogDebug, "_send_and_receive(): try %d, destination=%s", static_cast<int>(t),
                    text_of(destination));
    }
    void on_receive_failure(int err) override {
      if (err == kErrTimeout) {
        logger()->log(kLogError, "_send_and_receive(): receive timeout.");
      } else {
        logger()->log(kLogError, "_send_and_receive(): error=%d.", err);
      }
    }
    bool take(IQasRawPacket* datagram, QarHolder<IQarNetworkAddress>* sender,
              int* status) override {
      logger()->log(kLogDebug, "_send_and_receive(): receive from %s", text_of(destination));
      // A datagram skipped leaves the try's status as it was: a request that gets no reply it can
      // take times out, whatever came meanwhile.
      if (!sender->get()->equals(destination)) {
        // Only the address and port the request went to may answer it.
        logger()->log(kLogDebug, "_send_and_receive(): reply from another address %s skipped.",
                      text_of(sender->get()));
        return false;
      }
      int taken = session->take_reply(pdu, target, datagram);
      if (taken == kErrRequestIdMismatch || taken == kErrDecode) return false;
      *status = taken;
      if (*status == kErrResponseTooBig)
        logger()->log(kLogDebug, "_send_and_receive(): receive packet is too big.");
      if (*status == kOk) *responder.out() = sender->take();
      return true;
    }
    bool take_oversize(IQarNetworkAddress* sender, int* status) override {
      if (sender == nullptr || !sender->equals(destination)) {
        logger()->log(kLogDebug,
                      "_send_and_receive(): too big a datagram from another address %s skipped.",
                      text_of(sender));
        return false;
      }
      logger()->log(kLogDebug, "_send_and_receive(): receive packet is too big.");
      *status = kErrResponseTooBig;
      return true;
    }
  } unicast(this, pdu, target);

  int timeout = target->get_timeout();
  logger()->log(kLogInfo, "_send_and_receive(): timeout= %d, retries=%d", timeout,
                target->get_retries());
  // Without a wait there is no reply to accept.
  uint32_t tries = timeout > 0 ? tries_of(target) : 0;
  status = exchange(this, packet.get(), destination, timeout, tries, &unicast);
  if (status == kOk && unicast.responder.get() != nullptr)
    status = target->set_address(unicast.responder.get());
  if (status == kErrResponseTooBig) *fragments = 2;
  return status;
}

int RequestSession::check_reply(IQasPdu* request, IQasSnmpTarget* target, IQasPdu* reply,
                                IQasSnmpTarget* reply_target, bool* bindings_answer) {
  if (reply->get_request_id() != request->get_request_id()) return kErrRequestIdMismatch;
  if (reply->get_type() != kResponse) {
    logger()->log(kLogDebug, "[RequestSession::check_reply] not a response (pdu type %d): skipped.",
                  reply->get_type());
    return kErrDecode;
  }
  if (reply_target->get_version() != target->get_version()) {
    logger()->log(
        kLogDebug,
        "[RequestSession::check_reply] reply of snmp version code %d to a request of %d: skipped.",
        reply_target->get_version(), target->get_version());
    return kErrDecode;
  }
  *bindings_answer = answers_bindings(request, reply);
  return kOk;
}

int RequestSession::take_reply(IQasPdu* pdu, IQasSnmpTarget* target, IQasRawPacket* datagram) {
  // The decoder checks the whole message before it writes anything, so a full decode into the
  // scratch PDU costs no more than a look at the header would.
  int status = kOk;
  if (reply_pdu_ == nullptr && (reply_pdu_ = qas_create_pdu(&status)) == nullptr) return status;
  if (reply_target_ == nullptr &&
      (reply_target_ = qas_create_target(target->get_transport_kind(), &status)) == nullptr) {
    return status;
  }
  status = decode(datagram, reply_pdu_, reply_target_);
  if (status != kOk) return status;
  bool bindings_answer = false;
  status = check_reply(pdu, target, reply_pdu_, reply_target_, &bindings_answer);
  if (status == kErrRequestIdMismatch) {
    logger()->log(kLogDebug,
                  "[RequestSession::take_reply] reply skipped: its request id is %u, the "
                  "request's %u.",
                  static_cast<unsigned>(reply_pdu_->get_request_id()),
                  static_cast<unsigned>(pdu->get_request_id()));
  }
  if (status != kOk) return status;
  int error_status = reply_pdu_->get_error_status();
  if (error_status == kTooBig) return kErrResponseTooBig;
  // The agent's reply, but not to what was asked: nothing of it can be read, and waiting longer
  // would not bring another.
  if (!fits_request(pdu, reply_pdu_, bindings_answer)) {
    logger()->log(kLogDebug,
                  "[RequestSession::take_reply] reply whose variable bindings do not answer the "
                  "request (error status %d, index %d).",
                  error_status, static_cast<int>(reply_pdu_->get_error_index()));
    return kErrNoSuchData;
  }
  // The reply's header and bindings go into the caller's PDU; the target keeps what the request
  // was sent with.
  pdu->set_type(reply_pdu_->get_type());
  pdu->set_error_status(error_status);
  pdu->set_error_index(reply_pdu_->get_error_index());
  if (bindings_answer) {
    // The request's list is kept for decoding the next reply into.
    IQasVarBindList* asked = pdu->take_var_bind_list();
    pdu->set_var_bind_list(reply_pdu_->take_var_bind_list());
    reply_pdu_->set_var_bind_list(asked);
  } else if (IQasVarBindList* list = pdu->get_var_bind_list()) {
    list->set_status_at(error_status, reply_pdu_->get_error_index());
  }
  return kOk;
}

int RequestSession::fragment_pdu(IQasPdu* pdu, size_t n, IQarPtrList<IQasPdu>** out) {
  if (pdu == nullptr || out == nullptr || n == 0) return kErrBadArgument;
  LONG list_err = kOk;
  QarHolder<IQarPtrList<IQasPdu>> fragments(qas_create_pdu_list(&list_err));
  if (fragments.get() == nullptr) return list_err;
  IQasVarBindList* list = pdu->take_var_bind_list();
  size_t count = list != nullptr ? list->get_count() : 0;
  size_t per = count / n;
  size_t extra = count % n;
  if (per == 0) {
    logger()->log(kLogError,
                  "[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.",
                  pdu->get_request_id());
    pdu->set_var_bind_list(list);
    return kErrCannotFragment;
  }
  int status = kOk;
  for (size_t i = 0; i < n && status == kOk; ++i) {
    QarHolder<IQasPdu> fragment(pdu->clone(&status));
    if (fragment.get() == nullptr) break;
    IQasVarBindList* part = list->take_first(i < extra ? per + 1 : per, &status);
    if (part == nullptr) break;
    fragment.get()->set_var_bind_list(part);
    status = fragments.get()->push_back(fragment.get());
    if (status == kOk) {
      fragment.take();
    } else {
      // The fragment goes, its variable bindings stay.
      IQasVarBindList* rest = list;
      list = fragment.get()->take_var_bind_list();
      while (IQasVarBind* var_bind = rest->pop_front()) {
        if (list->append(var_bind) != kOk) var_bind->release();
      }
      rest->release();
    }
  }
  pdu->set_var_bind_list(list);
  if (status != kOk) {
    give_back_bindings(fragments.get(), pdu);
    return status;
  }
  if (list->get_count() != 0) {
    logger()->log(kLogError,
                  "[RequestSession::fragment_pdu] vb size of a fragmented packet is zero.");
    give_back_bindings(fragments.get(), pdu);
    return kErrFailed;
  }
  *out = fragments.take();
  return kOk;
}

int RequestSession::fragment_process(IQasPdu* pdu, IQasSnmpTarget* target, size_t n) {
  return qas_send_in_parts(pdu, n, [this, target](IQasPdu* part, size_t* split) {
    return send_answered(part, target, split);
  });
}

int RequestSession::send_answered(IQasPdu* pdu, IQasSnmpTarget* target, size_t* split) {
  int type = pdu->get_type();
  int status = send_whole(pdu, target, split);
  if (status != kOk || type != kGet || target->get_version() != kVersion1 ||
      pdu->get_error_status() != kNoSuchName) {
    return status;
  }
  return ask_without_missing(pdu, target);
}

namespace {

// A binding an SNMPv1 agent named missing: it reads as NULL, whatever value the reply gave it.
int mark_missing(IQasVarBind* binding) {
  int status = kOk;
  IQasValue* null = qas_create_value(kNull, &status);
  if (null == nullptr) return status;
  binding->set_value(null);
  binding->set_status(kNoSuchName);
  return kOk;
}

// A GET of the bindings of `list` still to be answered (status kVarBindErrorElsewhere), with
// NULL values; one without bindings when every one is settled.
int ask_unanswered(IQasVarBindList* list, QarHolder<IQasPdu>* rest) {
  int status = kOk;
  *rest->out() = qas_create_pdu(&status);
  if (rest->get() == nullptr) return status;
  rest->get()->set_type(kGet);
  for (size_t i = 0; i < list->get_count(); ++i) {
    IQasVarBind* binding = list->get_at(i);
    if (binding->get_status() != kVarBindErrorElsewhere) continue;
    QarHolder<IQasOid> name(binding->get_oid()->clone(&status));
    if (name.get() == nullptr) return status;
    if ((status = rest->get()->add_var_bind(name.get(), nullptr)) != kOk) return status;
    name.take();
  }
  return kOk;
}

// The answers of `rest` (asked by ask_unanswered) go where their bindings stand in `list`, a
// missing one as NULL; *refused_at is the position in `list` of the binding that rest's error
// index names.
int take_answers(IQasVarBindList* list, IQasPdu* rest, int64_t* refused_at) {
  IQasVarBindList* answers = rest->get_var_bind_list();
  size_t k = 0;
  for (size_t i = 0; i < list->get_count(); ++i) {
    IQasVarBind* binding = list->get_at(i);
    if (binding->get_status() != kVarBindErrorElsewhere) continue;
    IQasVarBind* answer = answers != nullptr ? answers->get_at(k) : nullptr;
    if (answer == nullptr) return kErrNoSuchData;
    if (static_cast<int64_t>(++k) == rest->get_error_index())
      *refused_at = static_cast<int64_t>(i) + 1;
    if (answer->get_status() == kNoSuchName) {
      int status = mark_missing(binding);
      if (status != kOk) return status;
      continue;
    }
    IQasValue* value = nullptr;
    answer->detach(nullptr, &value);
    binding->set_value(value);
    binding->set_status(answer->get_status());
  }
  return kOk;
}

}  // namespace

int RequestSession::ask_without_missing(IQasPdu* pdu, IQasSnmpTarget* target) {
  // The reply names one binding missing and answers none: every other one waits (its status
  // kVarBindErrorElsewhere) to be asked again without it, as often as another turns out missing.
  IQasVarBindList* list = pdu->get_var_bind_list();
  list->set_status_at(kNoSuchName, pdu->get_error_index());
  int status = mark_missing(list->get_at(static_cast<size_t>(pdu->get_error_index() - 1)));
  for (bool asking = status == kOk; asking;) {
    QarHolder<IQasPdu> rest;
    if ((status = ask_unanswered(list, &rest)) != kOk) return status;
    if (rest.get()->get_var_bind_list() == nullptr) break;
    size_t parts = 0;
    status = send_whole(rest.get(), target, &parts);
    // Its parts ask again for their own missing bindings.
    if (parts != 0) status = fragment_process(rest.get(), target, parts);
    int64_t refused_at = 0;
    if (status == kOk) status = take_answers(list, rest.get(), &refused_at);
    if (status != kOk) return status;
    int error_status = rest.get()->get_error_status();
    if (error_status != 0 && error_status != kNoSuchName) {
      // A refusal of the rest is the request's.
      pdu->set_error_status(error_status);
      pdu->set_error_index(refused_at);
      return kOk;
    }
    asking = error_status == kNoSuchName && parts == 0;
  }
  if (status != kOk) return status;
  // Answered: the reply stands as noSuchName for its first binding missing.
  for (size_t i = 0; i < list->get_count(); ++i) {
    if (list->get_at(i)->get_status() == kNoSuchName) {
      pdu->set_error_index(static_cast<int64_t>(i) + 1);
      break;
    }
  }
  pdu->set_error_status(kNoSuchName);
  return kOk;
}

int qas_send_in_parts(IQasPdu* pdu, size_t n, QasPartSender* sender) {
  IQarPtrList<IQasPdu>* made = nullptr;
  int status = RequestSession::fragment_pdu(pdu, n, &made);
  if (status != kOk) return status;
  QarHolder<IQarPtrList<IQasPdu>> fragments(made);
  logger()->log(kLogInfo, "[RequestSession::fragment_process] packet[%d] is fragmented to %d.",
                pdu->get_request_id(), static_cast<int>(fragments.get()->get_count()));
  {
    ListCursor<IQasPdu> cursor(fragments.get(), &status);
    if (!cursor.ok()) {
      give_back_bindings(fragments.get(), pdu);
      return status;
    }
    for (IQasPdu* fragment = cursor.get(); fragment != nullptr;
         cursor.next(), fragment = cursor.get()) {
      size_t m = 0;
      status = sender->send_part(fragment, &m);
      if (m != 0) status = qas_send_in_parts(fragment, m, sender);
      if (status != kOk) break;
    }
  }
  if (status != kOk) {
    give_back_bindings(fragments.get(), pdu);
    return status;
  }
  RequestSession::merge_fragment_replies(fragments.get(), pdu);
  return kOk;
}

void RequestSession::merge_fragment_replies(IQarPtrList<IQasPdu>* fragments, IQasPdu* pdu) {
  int err = kOk;
  ListCursor<IQasPdu> cursor(fragments, &err);
  if (!cursor.ok()) return;
  pdu->set_error_status(0);
  pdu->set_error_index(0);
  if (cursor.get() != nullptr) pdu->set_type(cursor.get()->get_type());
  QarHolder<IQasVarBindList> merged(pdu->take_var_bind_list());
  if (merged.get() == nullptr && qas_create_var_bind_list(merged.out()) != kOk) return;
  for (IQasPdu* fragment = cursor.get(); fragment != nullptr;
       cursor.next(), fragment = cursor.get()) {
    size_t before = merged.get()->get_count();
    // A part refused outweighs one whose missing bindings were answered as such: its bindings
    // are no values.
    int so_far = pdu->get_error_status();
    int error_status = fragment->get_error_status();
    if (error_status != 0 &&
        (so_far == 0 || (so_far == kNoSuchName && error_status != kNoSuchName))) {
      pdu->set_error_status(fragment->get_error_status());
      pdu->set_error_index(static_cast<int64_t>(before) + fragment->get_error_index());
    }
    move_bindings(fragment, merged.get());
  }
  pdu->set_var_bind_list(merged.take());
}

bool RequestSession::accept_broadcast_sender(IQarNetworkAddress* destination,
                                             IQarNetworkAddress* sender) {
  AddressType type = destination->get_type();
  if (type == kAddressIPv4 || type == kAddressIPv6) return true;
  const char* wanted = text_of(destination);
  if (std::strncmp(wanted, "00000000", 8) == 0) return true;
  return std::strncmp(wanted, text_of(sender), 8) == 0;
}

int RequestSession::search_new_packet(IQasSnmpPacketList* list, IQarNetworkAddress* sender,
                                      bool* is_new) {
  int status = kOk;
  ListCursor<IQasSnmpPacket> cursor(list, &status);
  if (!cursor.ok()) return status;
  *is_new = true;
  for (IQasSnmpPacket* packet = cursor.get(); packet != nullptr;
       cursor.next(), packet = cursor.get()) {
    IQasSnmpTarget* target = packet->get_target();
    IQarNetworkAddress* address = target != nullptr ? target->get_address() : nullptr;
    if (address != nullptr && address->equals(sender)) {
      *is_new = false;
      break;
    }
  }
  return kOk;
}

int RequestSession::add_broadcast_reply(IQasSnmpPacketList* list, IQasRawPacket* datagram,
                                        IQarNetworkAddress* sender, IQasPdu* pdu,
                                        IQasSnmpTarget* target) {
  int status = kOk;
  QarHolder<IQasSnmpTarget> reply_target(qas_create_target(target->get_transport_kind(), &status));
  if (reply_target.get() == nullptr) return status;
  QarHolder<IQasPdu> reply_pdu(qas_create_pdu(&status));
  if (reply_pdu.get() == nullptr) return status;
  QarHolder<IQasSnmpPacket> packet(qas_create_snmp_packet(&status));
  if (packet.get() == nullptr) return status;
  status = decode(datagram, reply_pdu.get(), reply_target.get());
  if (status != kOk) return status;
  bool bindings_answer = false;
  status = check_reply(pdu, target, reply_pdu.get(), reply_target.get(), &bindings_answer);
  if (status != kOk) return status;
  // A responder whose answer does not answer keeps its place free for one that does.
  if (!bindings_answer && reply_pdu.get()->get_error_status() == 0) return kErrDecode;
  if (!bindings_answer) {
    // An error reply with other bindings than asked for: the request's stand in for them.
    IQasVarBindList* asked = pdu->get_var_bind_list();
    QarHolder<IQasVarBindList> copy(asked != nullptr ? asked->clone(&status) : nullptr);
    if (asked != nullptr && copy.get() == nullptr) return status;
    if (copy.get() != nullptr)
      copy.get()->set_status_at(reply_pdu.get()->get_error_status(),
                                reply_pdu.get()->get_error_index());
    reply_pdu.get()->set_var_bind_list(copy.take());
  }
  logger()->log(kLogDebug, "broad cast: receive from new address:%s", text_of(sender));
  status = reply_target.get()->set_address(sender);
  if (status != kOk) return status;
  packet.get()->set_pdu(reply_pdu.take());
  packet.get()->set_target(reply_target.take());
  if (list->push_back(packet.get()) == kOk) packet.take();
  return kOk;
}

int RequestSession::send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target,
                                         IQasSnmpPacketList** out) {
  QarTraceScope trace(snmp_logger, "RequestSession::send_broad_cast_sync");
  if (pdu == nullptr || target == nullptr || out == nullptr || target->get_address() == nullptr) {
    return kErrBadArgument;
  }
  IQarNetworkAddress* destination = target->get_address();
  int status = open(destination->get_type(), target->get_port());
  if (status == kOk) status = socket_->set_broadcast(true);
  if (status != kOk) return status;
  QarHolder<IQasRawPacket> packet(encode_request(pdu, target, &status, nullptr));
  if (packet.get() == nullptr) return status;
  QarHolder<IQasSnmpPacketList> replies(qas_create_snmp_packet_list(&status));
  if (replies.get() == nullptr) return status;

  // The first reply of every responder of the destination's network.
  struct Broadcast : ReplySink {
    RequestSession* session;
    IQasPdu* pdu;
    IQasSnmpTarget* target;
    IQarNetworkAddress* destination;
    IQasSnmpPacketList* replies;

    Broadcast(RequestSession* s, IQasPdu* p, IQasSnmpTarget* t, IQasSnmpPacketList* r)
        : session(s), pdu(p), target(t), destination(t->get_address()), replies(r) {}
    void on_try(uint32_t c) override {
      logger()->log(kLogDebug, "broad cast: try %d.", static_cast<int>(c));
    }
    bool take(IQasRawPacket* datagram, QarHolder<IQarNetworkAddress>* sender,
              int* status) override {
      if (!accept_broadcast_sender(destination, sender->get())) return false;
      bool is_new = false;
      *status = search_new_packet(replies, sender->get(), &is_new);
      if (*status != kOk) {
        logger()->log(kLogError,
                      "[RequestSession::send_broad_cast_sync] fail search_new_packet().");
        return true;
      }
      if (is_new) {
        int added = session->add_broadcast_reply(replies, datagram, sender->get(), pdu, target);
        // A datagram that is not a reply to the request leaves the responder's place free.
        if (added != kErrDecode && added != kErrRequestIdMismatch) *status = added;
      }
      return false;
    }
    // Too big to read: nothing to keep from it.
    bool take_oversize(IQarNetworkAddress*, int*) override { return false; }
    bool ends_tries(int status) override { return status != kOk && status != kErrTimeout; }
  } broadcast(this, pdu, target, replies.get());

  int timeout = target->get_timeout();
  logger()->log(kLogInfo, "broad cast: timeout= %d, retries=%d, destination=%s", timeout,
                target->get_retries(), text_of(destination));
  status = exchange(this, packet.get(), destination, timeout, tries_of(target), &broadcast);
  if (status != kOk && status != kErrTimeout) {
    logger()->log(kLogError, "broad cast: error=%d.", status);
    return status;
  }
  *out = replies.take();
  return kOk;
}
