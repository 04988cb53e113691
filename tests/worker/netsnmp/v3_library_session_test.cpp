// The worker's library session: what it refuses without an agent, which statuses skip a broadcast
// responder, and how discovery collects responders.
#include "worker/netsnmp/v3_library_session.h"

#include "corvane/iqas_pdu.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "report_oids.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_array.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/netsnmp/netsnmp_status.h"
#include "worker/transport/qas_source_address.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Exactly four statuses let discovery skip a responder and carry on: time-out, no response,
// security and decode. Success and the failures of argument, memory, library, send and type are
// not skippable.
TEST(V3LibrarySession, SkippableErrors) {
  for (int status : {kErrTimeout, kErrNoResponse, kErrSecurity, kErrDecode}) {
    EXPECT_TRUE(v3LibrarySession::is_skippable_error(status)) << status;
  }
  for (int status :
       {kOk, kErrBadArgument, kErrNoMemory, kErrSnmpLibrary, kErrSend, kErrUnknownType}) {
    EXPECT_FALSE(v3LibrarySession::is_skippable_error(status)) << status;
  }
}

// A null responder array is refused with kErrBadArgument, so a real target is enough and no agent
// needs to be reached.
TEST(V3LibrarySession, EngineIdDiscoveryNeedsItsArray) {
  int err = 1;
  IQasUsmTarget* usm = qas_create_usm_target(&err);
  // The discovery call takes the general target interface, so the USM target is passed through its
  // concrete class to get one.
  IQasSnmpTarget* target = static_cast<QasUsmTarget*>(usm);
  IQarPtrArray<IQasSnmpTarget>* no_array = nullptr;
  EXPECT_EQ(v3LibrarySession().get_engine_id_broad_cast(target, no_array), kErrBadArgument);
  // This drops the reference that qas_create_usm_target handed to the test.
  target->release();
}

using Responders = QarPtrArray<IQasSnmpTarget, QarReleasePolicy<IQasSnmpTarget>>;

// An SNMPv3 REPORT (of an unknown engine id, unless another report OID is given) or RESPONSE
// from `sender`:`port` with a one-byte engine id.
netsnmp_pdu* from_sender(int command, long reqid, const char* sender, uint16_t port, u_char engine,
                         const oid* report = kUnknownEngineIds, long version = SNMP_VERSION_3) {
  netsnmp_pdu* pdu = snmp_pdu_create(command);
  pdu->reqid = reqid;
  pdu->version = version;
  // Only a REPORT gets a varbind. Its length always comes from kUnknownEngineIds, so any other
  // report OID passed in must be just as long, as kNotInTimeWindows is here.
  if (command == SNMP_MSG_REPORT) snmp_add_null_var(pdu, report, OID_LENGTH(kUnknownEngineIds));
  // The engine id is put on the heap because snmp_free_pdu frees securityEngineID along with the
  // rest of the PDU.
  pdu->securityEngineID = static_cast<u_char*>(malloc(1));
  pdu->securityEngineID[0] = engine;
  pdu->securityEngineIDLen = 1;
  int length = 0;
  // The callback reads the sender's address and port from transport_data to name a responder. The
  // block's size comes back through length.
  pdu->transport_data = qas_make_source_address_block(sender, kAddressIPv4, port, &length);
  pdu->transport_data_length = length;
  return pdu;
}

// The fixture stands in for a synchronous wait on probe request 7. waiting is 1, and
// session.myvoid hands the callback the array it fills.
struct Discovery : testing::Test {
  void SetUp() override {
    session.version = SNMP_VERSION_3;
    session.myvoid = &responders;
    state.waiting = 1;
    state.reqid = 7;
  }
  // Each PDU goes in as a received message under its own request id and is freed afterwards. Every
  // call in these tests is expected to return 2.
  int receive(netsnmp_pdu* pdu) {
    int result = broadcast_callback(NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, &session,
                                    static_cast<int>(pdu->reqid), pdu, &state);
    snmp_free_pdu(pdu);
    return result;
  }
  // Renders responder i as "host:port" so the tests can check the order of the list.
  std::string responder(uint32_t i) {
    IQasSnmpTarget* target = responders.get_at(i);
    return std::string(target->get_address()->get_text()) + ":" +
           std::to_string(target->get_address()->get_port());
  }

  NetSnmpLibraryScope scope;
  Responders responders;
  netsnmp_session session{};
  synch_state state{};
};

TEST_F(Discovery, OneResponderPerSenderInTheOrderOfTheirFirstAnswers) {
  EXPECT_EQ(receive(from_sender(SNMP_MSG_REPORT, 99, "127.0.0.2", 161, 0xA1)), 2);
  EXPECT_EQ(receive(from_sender(SNMP_MSG_REPORT, 99, "127.0.0.2", 161, 0xA1)), 2)
      << "a resend's answer";
  EXPECT_EQ(receive(from_sender(SNMP_MSG_REPORT, 99, "127.0.0.1", 1161, 0xB2)), 2);
  EXPECT_EQ(receive(from_sender(SNMP_MSG_RESPONSE, 8, "127.0.0.3", 161, 0xC3)), 2)
      << "another request's answer";
  // Only an engine's answer to the probe names a responder.
  EXPECT_EQ(receive(from_sender(SNMP_MSG_RESPONSE, 7, "127.0.0.3", 161, 0xC3)), 2);
  EXPECT_EQ(receive(from_sender(SNMP_MSG_REPORT, 7, "127.0.0.4", 161, 0xD4, kNotInTimeWindows)), 2);
  EXPECT_EQ(receive(from_sender(SNMP_MSG_REPORT, 7, "127.0.0.5", 161, 0xE5, kUnknownEngineIds, 4)),
            2);
  ASSERT_EQ(responders.get_count(), 2u);
  EXPECT_EQ(responder(0), "127.0.0.2:161");
  EXPECT_EQ(responder(1), "127.0.0.1:1161");
  IQasUsmTarget* usm = nullptr;
  responders.get_at(1)->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  ASSERT_NE(usm, nullptr);
  ASSERT_EQ(usm->get_engine_id()->get_length(), 1u);
  EXPECT_EQ(static_cast<u_char>(usm->get_engine_id()->get_data()[0]), 0xB2);
  EXPECT_EQ(state.waiting, 1) << "the wait goes on until the time-out";

  // A time-out ends the wait, and because responders were collected it counts as success rather
  // than a time-out.
  EXPECT_EQ(broadcast_callback(NETSNMP_CALLBACK_OP_TIMED_OUT, &session, 7, nullptr, &state), 2);
  EXPECT_EQ(state.waiting, 0);
  EXPECT_EQ(state.status, STAT_SUCCESS) << "responders were found";
}

// With no responder, the time-out gives STAT_TIMEOUT and sets the session's errno to
// SNMPERR_TIMEOUT.
TEST_F(Discovery, TimeOutWithoutResponderAndDisconnect) {
  EXPECT_EQ(broadcast_callback(NETSNMP_CALLBACK_OP_TIMED_OUT, &session, 7, nullptr, &state), 2);
  EXPECT_EQ(state.waiting, 0);
  EXPECT_EQ(state.status, STAT_TIMEOUT);
  EXPECT_EQ(session.s_snmp_errno, SNMPERR_TIMEOUT);

  // The state is reset so that the disconnect is judged on its own. It gives STAT_ERROR, and the
  // errno it leaves maps to kErrSnmpLibrary.
  state.waiting = 1;
  state.status = STAT_SUCCESS;
  EXPECT_EQ(broadcast_callback(NETSNMP_CALLBACK_OP_DISCONNECT, &session, 7, nullptr, &state), 2);
  EXPECT_EQ(state.waiting, 0);
  EXPECT_EQ(state.status, STAT_ERROR);
  EXPECT_EQ(map_snmp_error(session.s_snmp_errno), kErrSnmpLibrary);
}

}  // namespace
