// libFuzzer target of the BER decoder. Each input is one datagram in a buffer of exactly its
// size. Beyond memory safety (the sanitizers) it checks what the sessions rely on: the result is
// 0 or kErrDecode, a refused datagram leaves the caller's PDU and target as they were, peek
// agrees with decode, and an accepted message encodes again to one that decodes to the same PDU.
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "snmp/value/qas_value_ids.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

IQasRawPacket* exact_copy(const uint8_t* data, size_t size) {
  IQasRawPacket* raw = qas_create_raw_packet(nullptr);
  void* copy = std::malloc(size != 0 ? size : 1);
  if (size != 0) std::memcpy(copy, data, size);
  raw->attach(copy, size, kOwnedByMalloc);
  return raw;
}

IQasSnmpTarget* target_with(const char* community, int version) {
  IQasSnmpTarget* target = qas_create_target(kBuiltInTransport, nullptr);
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  static_cast<IQasCommunityTarget*>(view)->set_community(community);
  target->set_version(version);
  target->set_max_message_size(65536);
  return target;
}

const char* community_of(IQasSnmpTarget* target) {
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  return static_cast<IQasCommunityTarget*>(view)->get_community();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  IQasRawPacket* raw = exact_copy(data, size);
  IQasPdu* pdu = qas_create_pdu(nullptr);
  pdu->set_type(kGetNext);
  pdu->set_request_id(-77);
  IQasOid* name = qas_create_oid_from_string("1.3.6.1.9.9", nullptr);
  pdu->add_var_bind(name, qas_create_int_value(5, kInteger, nullptr));
  IQasSnmpTarget* target = target_with("before", 1);

  int status = registry->decode(raw, pdu, target, -1);
  check(status == kOk || status == kErrDecode, "decode status");
  int error_status = 0;
  int request_id = 0;
  int peeked = registry->peek(raw, &error_status, &request_id, kBuiltInTransport);
  if (status == kOk) {
    check(peeked == kOk, "peek refuses what decode accepts");
    // An SNMPv1 trap carries no request id or error status.
    if (pdu->get_type() != kTrap) {
      check(request_id == pdu->get_request_id(), "peek request id");
      check(error_status == pdu->get_error_status(), "peek error status");
    }
  }
  if (status != kOk) {
    check(pdu->get_type() == kGetNext && pdu->get_request_id() == -77,
          "refused datagram changed the PDU");
    check(pdu->get_var_bind_list()->get_count() == 1, "refused datagram changed the bindings");
    check(std::strcmp(community_of(target), "before") == 0 && target->get_version() == 1,
          "refused datagram changed the target");
  } else {
    // Round trip: what was accepted encodes and decodes to the same PDU.
    IQasRawPacket* again = qas_create_raw_packet(nullptr);
    size_t count = 0;
    int encoded = registry->encode(pdu, target, again, &count);
    check(encoded == kOk, "accepted message does not encode");
    IQasPdu* copy = qas_create_pdu(nullptr);
    IQasSnmpTarget* copy_target = target_with("", 0);
    check(registry->decode(again, copy, copy_target, -1) == kOk,
          "re-encoded message does not decode");
    check(copy->equals(pdu), "round trip changed the PDU");
    check(std::strcmp(community_of(copy_target), community_of(target)) == 0,
          "round trip changed the community");
    check(copy_target->get_version() == target->get_version(), "round trip changed the version");
    copy->release();
    copy_target->release();
    again->release();
  }
  pdu->release();
  target->release();
  raw->release();
  return 0;
}
