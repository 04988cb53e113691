#include "snmp/v3/v3_request_session.h"

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "platform/process/child_process.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "runtime/qar_set_status.h"
#include "runtime/qar_wipe.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_packet_parts.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/session/request_session.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/v3/v3_channel.h"
#include "snmp/v3/v3_worker_pool.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultTimeoutMs = 1000;
// The reply's error status tooBig.
constexpr int kTooBig = 1;
constexpr int kDefaultRetries = 5;
// Beyond this the budget is no longer a wait anyone means.
constexpr int64_t kMaxExchangeMs = int64_t{24} * 3600 * 1000;

// One operation on one worker: the request out, then log lines, progress and the reply in.
class WorkerCall {
 public:
  WorkerCall(uint8_t operation, int64_t exchange_ms)
      : operation_(operation), exchange_ms_(exchange_ms) {
    // A request may need an engine-id probe first; a broadcast request starts with its discovery.
    budget_ms_ = kV3MarginMs + (operation == kV3SendSync ? 2 : 1) * exchange_ms;
    deadline_ = QarChannelClock() + budget_ms_;
  }
  ~WorkerCall() {
    if (worker_ != nullptr) V3WorkerPool::instance().discard(worker_, ended_);
    qar_wipe(body_.data(), body_.size());
  }

  // Sends the request; the reader is then over the reply's payload after its status.
  int run(IQasPdu* pdu, IQasSnmpTarget* target, int* status, V3ChannelReader** reply);
  // The reply has been read whole: the worker serves the next operation.
  void done() {
    V3WorkerPool::instance().give_back(worker_);
    worker_ = nullptr;
  }
  // A reply that does not read whole, or carries what no worker sends: nothing of it is used.
  int broken_reply() { return fail("sent a broken reply"); }

 private:
  int fail(const char* what) {
    snmp_logger.get()->log(kLogError, "[v3RequestSession] SNMPv3 worker %d %s; it is ended.",
                           worker_->process_id, what);
    return kErrSnmpLibrary;
  }
  int read_frame();
  int read_reply(int* status, V3ChannelReader** reply);
  bool replace_dead_worker(int64_t wait_deadline, int* result);
  void forward_log(V3ChannelReader* reader);

  uint8_t operation_;
  int64_t exchange_ms_;
  int64_t budget_ms_ = 0;
  int64_t deadline_ = 0;
  V3Worker* worker_ = nullptr;
  // The worker closed the channel in the middle of the operation.
  bool ended_ = false;
  // The worker has read the request whole.
  bool taken_ = false;
  std::vector<uint8_t> body_;
  V3ChannelReader reader_{nullptr, 0};
};

int WorkerCall::read_frame() {
  uint8_t header[4];
  QarChannelResult result = QarChannelRead(worker_->channel, header, sizeof header, deadline_);
  uint32_t length = 0;
  if (result == kQarChannelOk && !v3_frame_body_length(header, &length))
    return fail("sent a broken frame");
  qar_wipe(body_.data(), body_.size());
  if (result == kQarChannelOk) {
    body_.resize(length);
    result = QarChannelRead(worker_->channel, body_.data(), length, deadline_);
  }
  if (result == kQarChannelTimedOut) return fail("did not answer within the operation's time");
  if (result != kQarChannelOk) {
    ended_ = true;
    // One that died while idle is replaced without a word.
    return taken_ || !worker_->reused ? fail("ended during the operation") : kErrSnmpLibrary;
  }
  reader_ = V3ChannelReader(body_.data(), body_.size());
  return kOk;
}

void WorkerCall::forward_log(V3ChannelReader* reader) {
  uint8_t logger = 0;
  int32_t level = 0;
  std::string text;
  bool absent = false;
  if (!reader->get_u8(&logger) || !reader->get_i32(&level) || !reader->get_text(&text, &absent))
    return;
  LoggerHandle& handle = logger == kV3LoggerSocket ? socket_logger : snmp_logger;
  handle.get()->log(level, "%s", text.c_str());
}

int WorkerCall::run(IQasPdu* pdu, IQasSnmpTarget* target, int* status, V3ChannelReader** reply) {
  int result = V3WorkerPool::instance().acquire(deadline_, &worker_);
  if (result != kOk) return result;
  V3ChannelWriter request(kV3Request);
  request.put_u8(operation_);
  request.put_i32(snmp_logger.get()->get_level_mask());
  request.put_i32(socket_logger.get()->get_level_mask());
  v3_put_target(&request, target, true);
  if ((result = v3_put_pdu(&request, pdu)) != kOk) {
    done();
    // Bindings that do not fit the channel would not fit any SNMPv3 message either.
    return result == kErrRequestTooBig ? kErrBadArgument : result;
  }
  size_t length = 0;
  const uint8_t* frame = request.finish(&length);
  if (frame == nullptr) {
    done();
    return kErrNoMemory;
  }
  const int64_t wait_deadline = deadline_;
  for (;;) {
    QarChannelResult written = QarChannelWrite(worker_->channel, frame, length, deadline_);
    if (written != kQarChannelOk) {
      if (written != kQarChannelClosed || !worker_->reused) return fail("did not take the request");
    } else {
      // The wait for a free worker came out of the budget; the worker has all of it to take the
      // request, and the operation all of it again once the worker has it.
      deadline_ = QarChannelClock() + budget_ms_;
      taken_ = false;
      result = read_reply(status, reply);
      if (result == kOk || !ended_ || taken_ || !worker_->reused) return result;
    }
    if (!replace_dead_worker(wait_deadline, &result)) return result;
  }
}

// A worker handed out again that ended before it took the request had died while idle: the
// request goes to another worker, within what is left of the wait for one.
bool WorkerCall::replace_dead_worker(int64_t wait_deadline, int* result) {
  V3WorkerPool::instance().discard(worker_, true);
  worker_ = nullptr;
  ended_ = false;
  deadline_ = wait_deadline;
  *result = V3WorkerPool::instance().acquire(wait_deadline, &worker_);
  return *result == kOk;
}

int WorkerCall::read_reply(int* status, V3ChannelReader** reply) {
  for (;;) {
    int result = read_frame();
    if (result != kOk) return result;
    uint8_t kind = 0;
    reader_.get_u8(&kind);
    if (kind == kV3Taken && !taken_) {
      taken_ = true;
      // The worker's start-up, slow on a loaded machine, is not the operation's.
      deadline_ = QarChannelClock() + budget_ms_;
      continue;
    }
    if (kind == kV3Log) {
      forward_log(&reader_);
      continue;
    }
    if (kind == kV3Progress && operation_ == kV3Broadcast) {
      uint32_t responders = 0;
      if (!reader_.get_u32(&responders) || responders > 0xFFFF)
        return fail("sent a broken progress frame");
      // A probe and a request per responder.
      deadline_ = QarChannelClock() + kV3MarginMs + int64_t{2} * responders * exchange_ms_;
      continue;
    }
    int32_t worker_status = 0;
    if (kind != kV3Reply || !reader_.get_i32(&worker_status))
      return fail("sent something that is not a reply");
    if (!qar_is_status(worker_status)) return broken_reply();
    *status = worker_status;
    *reply = &reader_;
    return kOk;
  }
}

// One packet of a broadcast reply: the caller's PDU and target, cloned, with the responder's
// answer, address and engine id written over them.
int read_reply_packet(V3ChannelReader* reply, IQasPdu* pdu, IQasSnmpTarget* target,
                      IQasSnmpPacket** out) {
  V3StagedReply staged;
  int status = staged.read(reply, target);
  if (status != kOk) return status;
  QarHolder<IQasSnmpTarget> target_clone(target->clone(&status));
  if (target_clone.get() == nullptr) return status;
  QarHolder<IQasPdu> pdu_clone(pdu->clone(&status));
  if (pdu_clone.get() == nullptr) return status;
  if ((status = staged.apply(target_clone.get(), pdu_clone.get(), true)) != kOk) return status;
  IQasSnmpPacket* packet = qas_create_snmp_packet(&status);
  if (packet == nullptr) return status;
  packet->set_pdu(pdu_clone.take());
  packet->set_target(target_clone.take());
  *out = packet;
  return kOk;
}

}  // namespace

void v3RequestSession::release() { delete this; }

int64_t v3RequestSession::exchange_budget_ms(IQasSnmpTarget* target) {
  int64_t timeout = target->get_timeout() < 0 ? kDefaultTimeoutMs : target->get_timeout();
  int64_t tries =
      (target->get_retries() < 0 ? kDefaultRetries : int64_t{target->get_retries()}) + 1;
  return std::min(timeout * tries, kMaxExchangeMs);
}

int v3RequestSession::send_sync(IQasPdu* pdu, IQasSnmpTarget* target) {
  if (pdu == nullptr || target == nullptr) return kErrBadArgument;
  size_t parts = 0;
  int status = send_whole(pdu, target, &parts);
  if (parts == 0) return status;
  // A request whose answer is too big is asked in parts, as an SNMPv1 one is.
  return qas_send_in_parts(pdu, parts, [this, target](IQasPdu* part, size_t* split) {
    return send_whole(part, target, split);
  });
}

int v3RequestSession::send_whole(IQasPdu* pdu, IQasSnmpTarget* target, size_t* split) {
  WorkerCall call(kV3SendSync, exchange_budget_ms(target));
  int status = kOk;
  V3ChannelReader* reply = nullptr;
  int result = call.run(pdu, target, &status, &reply);
  if (result != kOk) return result;
  uint8_t parts = 0;
  // A success always carries the answer.
  if (!reply->get_u8(&parts) || parts > 1 || (parts == 0 && status == kOk))
    return call.broken_reply();
  V3StagedReply staged;
  if (parts != 0 && (result = staged.read(reply, target)) != kOk && result != kErrDecode) {
    call.done();
    return result;
  }
  if (result == kErrDecode || !reply->at_end()) return call.broken_reply();
  call.done();
  if (parts == 0) return status;
  IQasPdu* answer = staged.pdu();
  int error_status = answer->get_error_status();
  if (status == kOk && error_status == kTooBig) {
    // A SET is all or nothing, and a single binding cannot be split: both fail as too big.
    IQasVarBindList* list = pdu->get_var_bind_list();
    int type = pdu->get_type();
    if ((type == kGet || type == kGetNext) && list != nullptr && list->get_count() > 1) *split = 2;
    return kErrResponseTooBig;
  }
  if (qas_reply_answers_bindings(pdu, answer)) {
    if ((result = staged.apply(target, pdu)) != kOk) return result;
    return status;
  }
  // Answers that do not match what was asked are never taken as its values: a refusal keeps
  // the request's bindings, and a success that does not answer ends the request with nothing read.
  if (status == kOk && error_status == 0) return kErrNoSuchData;
  QarHolder<IQasVarBindList> asked(pdu->take_var_bind_list());
  result = staged.apply(target, pdu);
  pdu->set_var_bind_list(asked.take());
  return result != kOk ? result : status;
}

int v3RequestSession::send_sync(IQasSnmpPacket* packet) {
  QarTraceScope trace(snmp_logger, "v3RequestSession::send_sync(IQasSnmpPacket*)");
  return qas_with_packet_parts(
      packet, [this](IQasPdu* pdu, IQasSnmpTarget* target) { return send_sync(pdu, target); });
}

int v3RequestSession::send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) {
  QarTraceScope trace(
      snmp_logger, "v3RequestSession::send_broad_cast_sync(IQasSnmpPacket*, IQasSnmpPacketList**)");
  return qas_with_packet_parts(packet, [this, out](IQasPdu* pdu, IQasSnmpTarget* target) {
    return send_broad_cast_sync(pdu, target, out);
  });
}

int v3RequestSession::send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target,
                                           IQasSnmpPacketList** out) {
  if (pdu == nullptr || target == nullptr || out == nullptr) return kErrBadArgument;
  WorkerCall call(kV3Broadcast, exchange_budget_ms(target));
  int status = kOk;
  V3ChannelReader* reply = nullptr;
  int result = call.run(pdu, target, &status, &reply);
  if (result != kOk) return result;
  uint32_t count = 0;
  // A failed broadcast hands out no packet.
  if (!reply->get_u32(&count) || (status != kOk && count != 0)) return call.broken_reply();
  IQasSnmpPacketList* made = nullptr;
  if (status == kOk && (made = qas_create_snmp_packet_list(&result)) == nullptr) {
    call.done();
    return result;
  }
  QarHolder<IQasSnmpPacketList> list(made);
  for (uint32_t i = 0; i < count; ++i) {
    IQasSnmpPacket* packet = nullptr;
    result = read_reply_packet(reply, pdu, target, &packet);
    if (result == kErrDecode || list.get() == nullptr) return call.broken_reply();
    if (result != kOk) {
      call.done();
      return result;
    }
    if ((result = list.get()->push_back(packet)) != kOk) {
      packet->release();
      call.done();
      return result;
    }
  }
  if (!reply->at_end()) return call.broken_reply();
  call.done();
  if (status != kOk) return status;
  *out = list.take();
  return kOk;
}
