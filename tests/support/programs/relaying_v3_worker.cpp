// A stand-in for the SNMPv3 worker program that runs the real one behind it and relays every
// frame both ways, but changes one field of the target in each well-formed reply, as a worker
// gone wrong could, or the reply's bindings, as an odd agent would. Its second argument names the
// field (see alter() and alter_bindings()); the first, the slot, is handed on.
#include "corvane/iqas_oid.h"
#include "corvane/iqas_pdu.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "platform/process/child_process.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/v3/v3_channel.h"
#include "snmp/value/qas_oid.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool read_frame(int channel, std::vector<uint8_t>* frame) {
  frame->resize(4);
  if (QarChannelRead(channel, frame->data(), 4, -1) != kQarChannelOk) return false;
  uint32_t length = 0;
  if (!v3_frame_body_length(frame->data(), &length)) return false;
  frame->resize(4 + length);
  return QarChannelRead(channel, frame->data() + 4, length, -1) == kQarChannelOk;
}

bool write_frame(int channel, const std::vector<uint8_t>& frame) {
  return QarChannelWrite(channel, frame.data(), frame.size(), -1) == kQarChannelOk;
}

void alter(const std::string& field, IQasSnmpTarget* target) {
  IQasUsmTarget* usm = nullptr;
  target->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  IQarNetworkAddress* address = target->get_address();
  if (field == "version") target->set_version(kVersion1);
  if (field == "timeout") target->set_timeout(1);
  if (field == "retries") target->set_retries(7);
  if (field == "max-size") target->set_max_message_size(100);
  if (field == "port") target->set_port(9);
  if (field == "address-port" && address != nullptr) {
    const std::string text = address->get_text();
    address->set(text.c_str(), address->get_type(), 9);
  }
  if (field == "address" && address != nullptr)
    address->set("127.0.0.9", address->get_type(), address->get_port());
  if (field == "level") usm->set_security_level(kNoAuthNoPriv);
  if (field == "auth-protocol") usm->set_auth_protocol(kAuthMd5);
  if (field == "priv-protocol") usm->set_priv_protocol(kPrivDes);
  if (field == "user") {
    std::string user = usm->get_user_name();
    if (!user.empty()) user[0] = static_cast<char>(user[0] ^ 1);
    usm->set_user_name(user.c_str());
  }
  if (field == "context") usm->set_context_name("other");
  if (field == "engine-id") usm->set_engine_id("\x80\x00\x1f\x88\x04relay", 10);
}

// The reply's bindings as an odd agent sends them: one fewer, one more, the first another
// object, the first two in another order, or the first twice.
void alter_bindings(const std::string& field, IQasPdu* pdu) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  if (list == nullptr || list->get_count() == 0) return;
  auto rename = [list](size_t i, IQasOid* name) { list->get_at(i)->set_oid(name); };
  if (field == "bindings-fewer") list->remove_at(list->get_count() - 1, nullptr);
  if (field == "bindings-more")
    list->add(qas_create_oid_from_string("1.3.6.1.2.1.1.3.0", nullptr), nullptr);
  if (field == "bindings-other")
    rename(0, qas_create_oid_from_string("1.3.6.1.2.1.1.3.0", nullptr));
  if (list->get_count() < 2) return;
  if (field == "bindings-order") {
    IQasOid* first = list->get_at(0)->get_oid()->clone(nullptr);
    rename(0, list->get_at(1)->get_oid()->clone(nullptr));
    rename(1, first);
  }
  if (field == "bindings-twice") rename(1, list->get_at(0)->get_oid()->clone(nullptr));
}

// One target and PDU of a reply, read and written again with the field changed.
bool relay_part(V3ChannelReader* reader, V3ChannelWriter* writer, const std::string& field) {
  IQasSnmpTarget* made = nullptr;
  if (v3_get_target(reader, &made) != kOk) return false;
  QarHolder<IQasSnmpTarget> target(made);
  QarHolder<IQasPdu> pdu(qas_create_pdu(nullptr));
  if (pdu.get() == nullptr || v3_read_pdu_into(reader, pdu.get()) != kOk) return false;
  alter(field, target.get());
  alter_bindings(field, pdu.get());
  v3_put_target(writer, target.get(), false);
  return v3_put_pdu(writer, pdu.get()) == kOk;
}

// The reply to an operation with the field changed in every target it carries; an empty frame
// when it is not a well-formed reply (it then goes on as it came).
std::vector<uint8_t> altered_reply(const std::vector<uint8_t>& frame, uint8_t operation,
                                   const std::string& field) {
  V3ChannelReader reader(frame.data() + 4, frame.size() - 4);
  V3ChannelWriter writer(kV3Reply);
  uint8_t kind = 0;
  int32_t status = 0;
  if (!reader.get_u8(&kind) || kind != kV3Reply || !reader.get_i32(&status)) return {};
  writer.put_i32(status);
  uint32_t parts = 0;
  if (operation == kV3SendSync) {
    uint8_t flag = 0;
    if (!reader.get_u8(&flag)) return {};
    writer.put_u8(flag);
    parts = flag;
  } else {
    if (!reader.get_u32(&parts)) return {};
    writer.put_u32(parts);
  }
  for (uint32_t i = 0; i < parts; ++i) {
    if (!relay_part(&reader, &writer, field)) return {};
  }
  size_t length = 0;
  const uint8_t* written = writer.finish(&length);
  if (!reader.at_end() || written == nullptr) return {};
  return std::vector<uint8_t>(written, written + length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string field = argv[2];
  const char* arguments[] = {BUILD_TREE_V3_WORKER, argv[1], nullptr};
  QarChildProcess worker;
  if (!QarStartChildProcess(BUILD_TREE_V3_WORKER, arguments, environ, true, &worker)) return 3;
  const int host = QarChildChannel();
  std::vector<uint8_t> frame;
  // One request at a time: from the host, then the worker's frames up to its reply.
  while (read_frame(host, &frame) && write_frame(worker.channel, frame)) {
    // A request's body: its kind, then the operation.
    const uint8_t operation = frame.size() > 5 ? frame[5] : 0;
    bool replied = false;
    while (!replied && read_frame(worker.channel, &frame)) {
      replied = frame.size() > 4 && frame[4] == kV3Reply;
      std::vector<uint8_t> altered = replied ? altered_reply(frame, operation, field) : frame;
      if (!write_frame(host, altered.empty() ? frame : altered)) break;
    }
    if (!replied) break;
  }
  QarCloseChannel(worker.channel);
  int exit_code = 0;
  QarWaitChildProcess(&worker, -1, &exit_code);
  return exit_code;
}
