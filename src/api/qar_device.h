// QarDevice: what a data-access object knows of its device after open: address, the target of
// the version it was opened with, the one PDU that collects OIDs, and the community.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/address_type.h"
#include "corvane/iqas_oid.h"
#include "corvane/iqas_pdu.h"
#include "corvane/qar_usm_params.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"

inline constexpr size_t kQarMaxCommunityLength = 255;

class QarDevice {
 public:
  QarDevice();
  ~QarDevice();
  QarDevice(const QarDevice&) = delete;
  QarDevice& operator=(const QarDevice&) = delete;

  // At most 255 characters; a null text is ignored, a longer one refused: open then fails until
  // another community is set.
  void set_community(const char* text);
  const char* community() const { return community_; }
  // Replaces address, target and PDU only when every step succeeds.
  int open(const char* host, AddressType type, uint16_t port, int version, QarUsmParams* usm,
           int timeout, int retries, int max_message_size);
  int add_oid(const char* oid, bool instance);
  int add_oid_integer(const char* oid, const char* suffix, int value);

  bool is_open() const { return pdu_ != nullptr; }
  IQasPdu* pdu() { return pdu_; }
  // The target requests go to: the SNMPv3 user target for version 2, else the community target.
  IQasSnmpTarget* request_target();
  // Makes sure the PDU has a variable-binding list, so that an empty request can be encoded; a GET
  // or GETNEXT carries NULL values whatever the bindings held before.
  int prepare_request(int type);
  // A new SET PDU of copies of the bindings add_oid_integer added since the last request, in
  // order; kErrBadArgument when there are none.
  int take_writes(IQasPdu** out);
  // After the SET of take_writes' PDU: its answers go into the bindings it copied, and the request
  // counts as the last one.
  void settle_writes(IQasPdu* writes);

 private:
  // Where the bindings added since the last request begin in a list of `count`.
  size_t first_added(size_t count) const;

  IQasPdu* pdu_ = nullptr;
  IQasCommunityTarget* community_target_ = nullptr;
  IQasUsmTarget* usm_target_ = nullptr;
  IQasSnmpTarget* request_target_ = nullptr;  // one of the two above, as the version chooses
  IQarNetworkAddress* address_ = nullptr;
  char community_[kQarMaxCommunityLength + 1];
  bool community_refused_ = false;
  int version_ = 0;
  // Bindings added since the last request: the last ones of the PDU, in the order they came.
  size_t added_ = 0;
};

// The OID of the dotted `text` followed by the dotted `suffix` (may be null) into *name; -2 when
// the text is empty or the OID could not be sent, so that a request never carries it.
int qar_make_name(const char* text, const char* suffix, QarHolder<IQasOid>* name);

// The AddressType of an address text (kAddressNone with the status in *err when it has none).
AddressType qar_address_type_of(const char* text, int* err);
