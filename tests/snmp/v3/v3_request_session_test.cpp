// The SNMPv3 session's refusals, which need no worker.
#include "snmp/v3/v3_request_session.h"

#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"

#include <gtest/gtest.h>

namespace {

// Owns one session for a test and releases it however the test ends.
struct Session {
  v3RequestSession* session = new v3RequestSession();
  ~Session() { session->release(); }
};

TEST(V3RequestSession, RefusesMissingPartsAndTargetsItCannotServe) {
  Session s;
  // Not kOk, so a factory that failed to write err would show.
  int err = 1;
  IQasPdu* pdu = qas_create_pdu(&err);
  pdu->set_type(kGet);
  IQasUsmTarget* usm = qas_create_usm_target(&err);
  // Casts through the concrete class to reach the generic target interface of the same USM object.
  IQasSnmpTarget* target = static_cast<QasUsmTarget*>(usm);
  IQarNetworkAddress* address = qar_create_network_address("127.0.0.1", 161, &err);
  target->set_address(address);
  address->release();
  IQasSnmpPacketList* out = nullptr;

  EXPECT_EQ(s.session->send_sync(nullptr, target), kErrBadArgument);
  EXPECT_EQ(s.session->send_sync(pdu, nullptr), kErrBadArgument);
  // The cast picks the single-packet overload.
  EXPECT_EQ(s.session->send_sync(static_cast<IQasSnmpPacket*>(nullptr)), kErrBadArgument);
  EXPECT_EQ(s.session->send_broad_cast_sync(static_cast<IQasSnmpPacket*>(nullptr), &out),
            kErrBadArgument);

  // The version code must be SNMPv3's: refused before any library session exists.
  for (int version : {kVersion1, kVersion2c}) {
    // Both non-v3 version codes are refused with kErrBadArgument even though the target is
    // otherwise complete.
    target->set_version(version);
    EXPECT_EQ(s.session->send_sync(pdu, target), kErrBadArgument) << version;
  }
  // The packet form puts the parts back whatever the result.
  IQasSnmpPacket* packet = qas_create_snmp_packet(&err);
  packet->set_pdu(pdu);
  packet->set_target(target);
  EXPECT_EQ(s.session->send_sync(packet), kErrBadArgument);
  EXPECT_EQ(packet->get_pdu(), pdu);
  EXPECT_EQ(packet->get_target(), target);
  packet->release();
  // The refused broadcast call left out unset.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
