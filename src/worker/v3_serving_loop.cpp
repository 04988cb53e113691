#include "worker/v3_serving_loop.h"

#include "corvane/qar_status.h"
#include "platform/process/child_process.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/iqar_log_output.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_log_line.h"
#include "runtime/qar_wipe.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/v3/v3_channel.h"
#include "worker/crypto/nqas_crypto.h"
#include "worker/crypto/qas_ku_cache.h"
#include "worker/crypto/qas_library_lock.h"
#include "worker/crypto/qas_wipe.h"
#include "worker/netsnmp/v3_library_session.h"
#include "worker/v3_ku_keep.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A frame from the host is written at once; a part that does not follow within this time means
// the host is gone.
constexpr int kFrameRestMs = 10000;
// More than an operation's deepest call chain uses, the library's message buffers included (about
// 130 KB measured with the address sanitizer's larger frames).
constexpr size_t kOperationStack = 512 * 1024;

int g_channel = -1;

// Whether an operation runs; kHostGone once the host has gone while none ran, kLeaving once this
// program ends on its own.
enum WorkerState : int { kIdle, kBusy, kHostGone, kLeaving };
std::atomic<int> g_state{kIdle};

// A host that ends, or closes the channel, during an operation ends the worker at once, instead of
// after the operation's tries; an idle worker sees it in its read and leaves normally.
void watch_host(int channel) {
  QarChannelWaitClosed(channel);
  int idle = kIdle;
  if (!g_state.compare_exchange_strong(idle, kHostGone) && idle == kBusy) std::_Exit(0);
}

// The watcher ends before the program does, so that nothing runs beside its exit.
class HostWatch {
 public:
  explicit HostWatch(int channel) : channel_(channel), thread_(watch_host, channel) {}
  ~HostWatch() {
    g_state = kLeaving;
    QarChannelShut(channel_);
    thread_.join();
  }

 private:
  int channel_;
  std::thread thread_;
};

bool send_frame(V3ChannelWriter* writer) {
  size_t length = 0;
  const uint8_t* frame = writer->finish(&length);
  return frame != nullptr && QarChannelWrite(g_channel, frame, length, -1) == kQarChannelOk;
}

// Hands every line of its logger to the host. The worker's loggers write no header parts, so the
// level label stands at a fixed place: after the blank time and ids and the 16-character name.
class ForwardingOutput final : public IQarLogOutput {
 public:
  explicit ForwardingOutput(uint8_t logger) : logger_(logger) {}

  int query_interface(const char* id, void** out) override {
    return qar_log_query(id, out,
                         {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                          {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
  }
  int query_interface_again(const char* id, void** out) override {
    return query_interface(id, out);
  }
  int reserved() override { return kErrNotSupported; }
  void destroy() override {}
  const char* get_type() override { return "v3-worker"; }
  const char* get_name() override { return "v3-worker"; }

  int write(const char* line) override {
    static constexpr size_t kLabelAt = 23 + 2 + 8 + 2 + 8 + 2 + 16 + 2;
    static constexpr size_t kLabelLength = 7;
    static constexpr struct {
      const char* label;
      int level;
    } kLabels[] = {{"Error, ", kLogError}, {"Warn , ", kLogWarn},  {"Info , ", kLogInfo},
                   {"Debug, ", kLogDebug}, {"Trace, ", kLogTrace}, {"All  , ", kLogAll}};
    size_t length = std::strlen(line);
    if (length < kLabelAt) return kOk;
    int level = kLogInfo;
    const char* message = line + kLabelAt;
    for (const auto& known : kLabels) {
      if (length >= kLabelAt + kLabelLength &&
          std::memcmp(message, known.label, kLabelLength) == 0) {
        level = known.level;
        message += kLabelLength;
        break;
      }
    }
    V3ChannelWriter writer(kV3Log);
    writer.put_u8(logger_);
    writer.put_i32(level);
    writer.put_text(message);
    return send_frame(&writer) ? kOk : kErrFailed;
  }

 private:
  uint8_t logger_;
};

ForwardingOutput g_snmp_output(kV3LoggerSnmp);
ForwardingOutput g_socket_output(kV3LoggerSocket);

void route_loggers() {
  for (auto [handle, output] :
       {std::pair{&snmp_logger, &g_snmp_output}, std::pair{&socket_logger, &g_socket_output}}) {
    IQarLogger* logger = handle->get();
    logger->set_header_flags(0);
    logger->add_output(output);
  }
}

void discovered(void*, uint32_t responders) {
  V3ChannelWriter writer(kV3Progress);
  writer.put_u32(responders);
  send_frame(&writer);
}

// Runs the request in `reader` and writes the reply into `writer`; false for a frame that is no
// request.
bool serve(V3ChannelReader* reader, V3ChannelWriter* writer) {
  uint8_t kind = 0;
  uint8_t operation = 0;
  int32_t snmp_mask = 0;
  int32_t socket_mask = 0;
  if (!reader->get_u8(&kind) || kind != kV3Request || !reader->get_u8(&operation) ||
      (operation != kV3SendSync && operation != kV3Broadcast) || !reader->get_i32(&snmp_mask) ||
      !reader->get_i32(&socket_mask)) {
    return false;
  }
  IQasSnmpTarget* made = nullptr;
  // The host's targets pass every setter: a field one refuses is a broken frame. Only a lack of
  // memory is answered, before the rest of the frame could be read.
  int status = v3_get_target(reader, &made);
  if (status != kOk && status != kErrNoMemory) return false;
  QarHolder<IQasSnmpTarget> target(made);
  QarHolder<IQasPdu> pdu;
  if (status == kOk) *pdu.out() = qas_create_pdu(&status);
  if (target.get() != nullptr && pdu.get() != nullptr) {
    if ((status = v3_read_pdu_into(reader, pdu.get())) == kErrDecode || !reader->at_end())
      return false;
  }
  // Nothing of the frame is applied before it has been read whole.
  if (status == kOk) {
    snmp_logger.get()->set_level_mask(snmp_mask);
    socket_logger.get()->set_level_mask(socket_mask);
  }

  v3LibrarySession session;
  if (operation == kV3SendSync) {
    if (status == kOk) status = session.send_sync(pdu.get(), target.get());
    writer->put_i32(status);
    if (target.get() == nullptr || pdu.get() == nullptr) {
      writer->put_u8(0);
      return true;
    }
    writer->put_u8(1);
    v3_put_target(writer, target.get(), false);
    return v3_put_pdu(writer, pdu.get()) == kOk;
  }
  IQasSnmpPacketList* list = nullptr;
  if (status == kOk) {
    session.set_discovery_hook(discovered, nullptr);
    status = session.send_broad_cast_sync(pdu.get(), target.get(), &list);
  }
  QarHolder<IQasSnmpPacketList> packets(list);
  writer->put_i32(status);
  writer->put_u32(static_cast<uint32_t>(status == kOk && list != nullptr ? list->get_count() : 0));
  if (status != kOk || list == nullptr) return true;
  QarPtrListPosition<IQasSnmpPacket>* pos = list->create_position(nullptr);
  if (pos == nullptr) return false;
  bool written = true;
  for (IQasSnmpPacket* packet; written && (packet = list->get_at(pos)) != nullptr;
       list->move_next(pos)) {
    v3_put_target(writer, packet->get_target(), false);
    written = v3_put_pdu(writer, packet->get_pdu()) == kOk;
  }
  list->release_position(pos);
  return written;
}

// The worker's keys from pass phrases, for generate_Ku while the loop serves; wiped when it ends.
class KeptKeys {
 public:
  KeptKeys() : cache_(qas_v3_ku_keep_ms) { QasKuCache::install(&cache_); }
  ~KeptKeys() {
    QarScopedLock lock(QasLibraryLock::section());
    QasKuCache::install(nullptr);
    cache_.clear();
  }
  KeptKeys(const KeptKeys&) = delete;
  KeptKeys& operator=(const KeptKeys&) = delete;

  // Forgets the keys due and returns the clock reading by which the next one is due, or `limit`.
  int64_t forget_due(int64_t now, int64_t limit) {
    QarScopedLock lock(QasLibraryLock::section());
    cache_.forget_unused();
    int64_t next = cache_.ms_to_next_forget();
    return next >= 0 && next < limit - now ? now + next : limit;
  }

 private:
  QasKuCache cache_;
};

// Reads a frame's length. The wait for its first byte wakes whenever a kept key is due to be
// forgotten; the rest follows at once. False when the host has gone or sent nothing for `idle_ms`.
bool read_frame_length(int channel, int idle_ms, KeptKeys* keys, uint8_t* header) {
  const int64_t idle_end = QarChannelClock() + idle_ms;
  for (;;) {
    QarChannelResult got =
        QarChannelRead(channel, header, 1, keys->forget_due(QarChannelClock(), idle_end));
    if (got == kQarChannelOk) break;
    if (got != kQarChannelTimedOut || QarChannelClock() >= idle_end) return false;
  }
  return QarChannelRead(channel, header + 1, 3, QarChannelClock() + kFrameRestMs) == kQarChannelOk;
}

}  // namespace

int64_t qas_v3_ku_keep_ms = kV3KuKeepMs;

int qas_run_v3_serving_loop(int channel, int slot, int idle_ms) {
  g_channel = channel;
  NQasCrypto::set_salt_share(slot);
  route_loggers();
  std::optional<HostWatch> watch;
  try {
    watch.emplace(channel);
  } catch (const std::system_error&) {
    return 0;
  }
  KeptKeys keys;
  std::vector<uint8_t> body;
  for (;;) {
    uint8_t header[4];
    if (!read_frame_length(channel, idle_ms, &keys, header)) return 0;
    uint32_t length = 0;
    if (!v3_frame_body_length(header, &length)) return 2;
    body.resize(length);
    if (QarChannelRead(channel, body.data(), length, QarChannelClock() + kFrameRestMs) !=
        kQarChannelOk)
      return 0;
    int idle = kIdle;
    if (!g_state.compare_exchange_strong(idle, kBusy)) return 0;
    V3ChannelWriter taken(kV3Taken);
    if (!send_frame(&taken)) return 0;
    V3ChannelReader reader(body.data(), body.size());
    V3ChannelWriter reply(kV3Reply);
    bool served = serve(&reader, &reply);
    g_state = kIdle;
    // The request carried pass phrases, and the operation's frames held keys.
    qar_wipe(body.data(), body.size());
    NQasCrypto::forget_keys();
    qas_wipe_stack(kOperationStack);
    if (!served) return 2;
    if (!send_frame(&reply)) return 0;
  }
}
