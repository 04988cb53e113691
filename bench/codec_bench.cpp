// The BER codec against Net-SNMP's snmp_build and snmp_parse on the same messages: a GET request
// and a Response with 1, 10 and 50 variable bindings. Pairs are named <case>/ours/<n> and
// <case>/netsnmp/<n>. BM_ReadFromFront reads a reply's values as the data-access object does.
#include "corvane/qar_status.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "snmp/value/qas_value_ids.h"

#include <benchmark/benchmark.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 65507 is the largest UDP payload over IPv4 (65535 less the 8-byte UDP and 20-byte IP headers).
// It is our target's maximum message size and also the size of the buffer handed to snmp_build.
constexpr size_t kMaxMessage = 65507;
const char* kCommunity = "public";

// Variable binding i of a message: an ifTable-like name and, in a Response, a value of a
// rotating type.
std::string name_of(int i) {
  // The column runs 2 to 9 as i % 8 cycles, and the instance is i + 1. For example, i = 9 gives
  // 1.3.6.1.2.1.2.2.1.3.10.
  return "1.3.6.1.2.1.2.2.1." + std::to_string(2 + i % 8) + "." + std::to_string(i + 1);
}

// Reads each dot-separated segment with strtoul and then skips past the next dot, so "1.3.6" gives
// {1, 3, 6}. An empty string gives an empty vector, and a non-numeric segment gives 0.
std::vector<oid> numbers(const std::string& text) {
  std::vector<oid> out;
  for (const char* p = text.c_str(); p != nullptr && *p != '\0';) {
    out.push_back(std::strtoul(p, nullptr, 10));
    p = std::strchr(p, '.');
    if (p != nullptr) ++p;
  }
  return out;
}

// Cycles through five value types on i % 5. The cases must stay in step with add_their_value so
// that both codecs carry the same content.
IQasValue* our_value(int i) {
  switch (i % 5) {
    case 0: {
      IQasValue* v = qas_create_value(kOctetString, nullptr);
      v->set_string("eth0 gigabit interface");
      return v;
    }
    case 1: return qas_create_int_value(123456, kInteger, nullptr);
    case 2: return qas_create_uint_value(4000000000u, kCounter32, nullptr);
    case 3: return qas_create_uint_value(987654, kTimeTicks, nullptr);
    default: return qas_create_value_from_string("1.3.6.1.4.1.8072.3.2.10", kObjectId, nullptr);
  }
}

// Net-SNMP takes each value by pointer and byte length: 22 is the length of the string, and an OID
// value's length is its sub-identifier count times sizeof(oid).
void add_their_value(netsnmp_pdu* pdu, const std::vector<oid>& name, int i) {
  switch (i % 5) {
    case 0:
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OCTET_STR, "eth0 gigabit interface",
                            22);
      break;
    case 1: {
      long v = 123456;
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_INTEGER, &v, sizeof v);
      break;
    }
    case 2: {
      u_long v = 4000000000u;
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_COUNTER, &v, sizeof v);
      break;
    }
    case 3: {
      u_long v = 987654;
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_TIMETICKS, &v, sizeof v);
      break;
    }
    default: {
      std::vector<oid> value = numbers("1.3.6.1.4.1.8072.3.2.10");
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OBJECT_ID, value.data(),
                            value.size() * sizeof(oid));
    }
  }
}

// In a GET each binding gets a null value. The fixed request id matches the one in their_pdu.
IQasPdu* our_pdu(bool response, int n) {
  IQasPdu* pdu = qas_create_pdu(nullptr);
  pdu->set_type(response ? kResponse : kGet);
  pdu->set_request_id(0x1234567);
  for (int i = 0; i < n; ++i) {
    pdu->add_var_bind(qas_create_oid_from_string(name_of(i).c_str(), nullptr),
                      response ? our_value(i) : nullptr);
  }
  return pdu;
}

// The community is a heap copy made with strdup, so the PDU does not point at the string literal.
netsnmp_pdu* their_pdu(bool response, int n) {
  netsnmp_pdu* pdu = snmp_pdu_create(response ? SNMP_MSG_RESPONSE : SNMP_MSG_GET);
  pdu->reqid = 0x1234567;
  pdu->version = SNMP_VERSION_2c;
  pdu->community = reinterpret_cast<u_char*>(strdup(kCommunity));
  pdu->community_len = std::strlen(kCommunity);
  for (int i = 0; i < n; ++i) {
    std::vector<oid> name = numbers(name_of(i));
    if (response) {
      add_their_value(pdu, name, i);
    } else {
      snmp_add_null_var(pdu, name.data(), name.size());
    }
  }
  return pdu;
}

// The community is set through the community-target interface that query_interface returns.
// Version 2c and kMaxMessage match the Net-SNMP session, so both sides build comparable messages.
IQasSnmpTarget* our_target() {
  IQasSnmpTarget* target = qas_create_target(kBuiltInTransport, nullptr);
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  static_cast<IQasCommunityTarget*>(view)->set_community(kCommunity);
  target->set_version(kVersion2c);
  target->set_max_message_size(kMaxMessage);
  return target;
}

// Turns off config reading and persistent state load and save, and disables logging, so that
// snmp_build and snmp_parse run without touching files. The session supplies the version and
// community to snmp_build.
struct NetSnmpLibrary {
  NetSnmpLibrary() {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    snmp_disable_log();
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
    session.community_len = std::strlen(kCommunity);
  }
  netsnmp_session session;
};

// The function-local static is constructed on first call, so this setup runs once, before the
// first Net-SNMP benchmark uses the session.
NetSnmpLibrary& library() {
  static NetSnmpLibrary instance;
  return instance;
}

// Both decoders parse these bytes from our encoder, so they work on identical input. The bytes are
// copied out before the raw packet is released.
std::vector<u_char> encoded(bool response, int n) {
  IQasPdu* pdu = our_pdu(response, n);
  IQasSnmpTarget* target = our_target();
  IQasRawPacket* raw = qas_create_raw_packet(nullptr);
  qas_get_trans_stream_registry()->encode(pdu, target, raw, nullptr);
  std::vector<u_char> bytes(raw->get_start(), raw->get_start() + raw->get_length());
  raw->release();
  target->release();
  pdu->release();
  return bytes;
}

// Into the PDU that holds the previous reply, as a data-access object's PDU is reused from one
// request to the next: bindings, names and values are overwritten in place.
void decode_ours_in_place(benchmark::State& state, bool response) {
  std::vector<u_char> bytes = encoded(response, static_cast<int>(state.range(0)));
  IQasSnmpTarget* target = our_target();
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  IQasRawPacket* raw = qas_create_raw_packet(nullptr);
  // The bytes are attached as not owned, so the vector must outlive the raw packet, which is
  // released before the function returns.
  raw->attach(bytes.data(), bytes.size(), kNotOwned);
  // A single PDU is created before the loop, and every iteration decodes into it.
  IQasPdu* pdu = qas_create_pdu(nullptr);
  for (auto _ : state) {
    if (registry->decode(raw, pdu, target, -1) != kOk) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pdu);
  }
  pdu->release();
  raw->release();
  target->release();
}

void encode_ours(benchmark::State& state, bool response) {
  int n = static_cast<int>(state.range(0));
  IQasPdu* pdu = our_pdu(response, n);
  IQasSnmpTarget* target = our_target();
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  for (auto _ : state) {
    // A fresh raw packet each iteration puts its allocation in the timed cost, as the malloc does
    // in encode_netsnmp.
    IQasRawPacket* raw = qas_create_raw_packet(nullptr);
    int status = registry->encode(pdu, target, raw, nullptr);
    if (status != kOk) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(raw->get_start());
    raw->release();
  }
  target->release();
  pdu->release();
}

void encode_netsnmp(benchmark::State& state, bool response) {
  int n = static_cast<int>(state.range(0));
  netsnmp_pdu* pdu = their_pdu(response, n);
  netsnmp_session& session = library().session;
  for (auto _ : state) {
    // Size and offset are reset each iteration because snmp_build takes them by address and
    // updates them.
    size_t size = kMaxMessage;
    size_t offset = 0;
    // snmp_build takes the buffer by address, so the pointer freed below is whatever packet holds
    // after the call.
    auto* packet = static_cast<u_char*>(std::malloc(size));
    if (snmp_build(&packet, &size, &offset, &session, pdu) != 0)
      state.SkipWithError("snmp_build failed");
    benchmark::DoNotOptimize(packet);
    std::free(packet);
  }
  snmp_free_pdu(pdu);
}

void decode_ours(benchmark::State& state, bool response) {
  std::vector<u_char> bytes = encoded(response, static_cast<int>(state.range(0)));
  IQasSnmpTarget* target = our_target();
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  IQasRawPacket* raw = qas_create_raw_packet(nullptr);
  raw->attach(bytes.data(), bytes.size(), kNotOwned);
  for (auto _ : state) {
    IQasPdu* pdu = qas_create_pdu(nullptr);
    if (registry->decode(raw, pdu, target, -1) != kOk) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pdu);
    pdu->release();
  }
  raw->release();
  target->release();
}

void decode_netsnmp(benchmark::State& state, bool response) {
  std::vector<u_char> bytes = encoded(response, static_cast<int>(state.range(0)));
  netsnmp_session& session = library().session;
  // The shared session is switched to the default version for parsing and restored to 2c at the
  // end, because encode_netsnmp builds with the same session.
  session.version = SNMP_DEFAULT_VERSION;
  // snmp_parse takes a non-const buffer, so it is given a mutable copy of the encoded bytes.
  std::vector<u_char> work = bytes;
  for (auto _ : state) {
    // An empty PDU with type 0, for snmp_parse to fill.
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    if (snmp_parse(nullptr, &session, pdu, work.data(), work.size()) != 0)
      state.SkipWithError("snmp_parse failed");
    benchmark::DoNotOptimize(pdu);
    snmp_free_pdu(pdu);
  }
  session.version = SNMP_VERSION_2c;
}

// A reply of n values read from the front, as get_integers reads them: the time per value should
// not grow with n.
void BM_ReadFromFront(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Building the PDU is paused out of the timing, so only the pops and reads are measured.
    state.PauseTiming();
    IQasPdu* pdu = qas_create_pdu(nullptr);
    for (int i = 0; i < n; ++i) {
      pdu->add_var_bind(qas_create_oid_from_string(name_of(i).c_str(), nullptr),
                        qas_create_int_value(i, kInteger, nullptr));
    }
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      IQasValue* value = nullptr;
      // The name is not requested (nullptr). Each popped value is released here.
      pdu->pop_front_var_bind_parts(nullptr, &value);
      benchmark::DoNotOptimize(value->get_int32(nullptr));
      value->release();
    }
    state.PauseTiming();
    pdu->release();
    state.ResumeTiming();
  }
  // Counting items per value reports time per value. For example, 3 iterations at n = 25000 give
  // 75000 items.
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EncodeGet_ours(benchmark::State& state) { encode_ours(state, false); }
void BM_EncodeGet_netsnmp(benchmark::State& state) { encode_netsnmp(state, false); }
void BM_EncodeResponse_ours(benchmark::State& state) { encode_ours(state, true); }
void BM_EncodeResponse_netsnmp(benchmark::State& state) { encode_netsnmp(state, true); }
void BM_DecodeGet_ours(benchmark::State& state) { decode_ours(state, false); }
void BM_DecodeGet_netsnmp(benchmark::State& state) { decode_netsnmp(state, false); }
void BM_DecodeResponse_ours(benchmark::State& state) { decode_ours(state, true); }
void BM_DecodeResponse_netsnmp(benchmark::State& state) { decode_netsnmp(state, true); }
void BM_DecodeResponseInPlace_ours(benchmark::State& state) { decode_ours_in_place(state, true); }

}  // namespace

BENCHMARK(BM_EncodeGet_ours)->Name("BM_EncodeGet/ours")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_EncodeGet_netsnmp)->Name("BM_EncodeGet/netsnmp")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_EncodeResponse_ours)->Name("BM_EncodeResponse/ours")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_EncodeResponse_netsnmp)->Name("BM_EncodeResponse/netsnmp")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_DecodeGet_ours)->Name("BM_DecodeGet/ours")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_DecodeGet_netsnmp)->Name("BM_DecodeGet/netsnmp")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_DecodeResponse_ours)->Name("BM_DecodeResponse/ours")->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_DecodeResponse_netsnmp)->Name("BM_DecodeResponse/netsnmp")->Arg(1)->Arg(10)->Arg(50);

BENCHMARK(BM_DecodeResponseInPlace_ours)
    ->Name("BM_DecodeResponse/ours_in_place")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50);

// Far larger n than the codec cases, reported in milliseconds, so that growth of the per-value
// time with n shows.
BENCHMARK(BM_ReadFromFront)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
