// The process-wide name and address service. Its two forms are chosen once, by whether the socket
// API binding found the protocol-independent name service: QarNetUtilityWs2 (IPv6-capable) or
// QarNetUtilityWs1 (IPv4-only). This header gives the recognition of address texts and the
// look-ups of names, this host's addresses and service ports. Objects handed out are new and
// belong to the caller; results are written only on success.
#pragma once

#include "corvane/address_type.h"
#include "net/iqar_network_address.h"
#include "net/iqar_network_address_list.h"
#include "runtime/text/qar_byte_string.h"

class QarNetUtility {
 public:
  // The canonical numeric text of an address text; the caller releases it.
  virtual int normalize_address(const char* text, IQarByteString** out) = 0;
  // The AddressType of a text: 0 and a failure status when it is no address.
  virtual int get_address_type(const char* text, AddressType* type) = 0;
  // Every address of a host name, in the resolver's order (possibly none).
  virtual int resolve_host(const char* name, IQarNetworkAddressList** out) = 0;
  // The host name of a numeric address text.
  virtual int resolve_address(const char* text, IQarByteString** out) = 0;
  // This host's first address of a type; IPX gives -5.
  virtual int get_local_address(AddressType type, IQarNetworkAddress** out) = 0;
  // The port of a UDP service, in host order.
  virtual int get_service_port(const char* service, AddressType type, unsigned short* port) = 0;
  // The local address through which `destination` is reached, with its type and port.
  virtual int get_source_address(IQarNetworkAddress* destination, IQarNetworkAddress** source);
  // Whether the host has a usable interface of the type.
  virtual int is_family_available(AddressType type, bool* available);

  int is_address(const char* text, bool* is_address);
  int same_address(const char* a, const char* b, bool* same);

 protected:
  QarNetUtility() = default;
  ~QarNetUtility() = default;
};

// Makes the single instance once: 0, or -3.
int qar_ensure_net_utility();
// The instance, or null before qar_ensure_net_utility succeeded.
QarNetUtility* qar_net_utility();

// Each calls qar_ensure_net_utility first and returns its failure unchanged. Null texts and result
// pointers give -2.
int qar_normalize_address(const char* text, IQarByteString** out);
int qar_get_address_type(const char* text, AddressType* type);
int qar_is_address(const char* text, bool* is_address);
int qar_same_address(const char* a, const char* b, bool* same);
int qar_resolve_host(const char* name, IQarNetworkAddressList** out);
int qar_resolve_address(const char* text, IQarByteString** out);
int qar_get_local_address(AddressType type, IQarNetworkAddress** out);
int qar_get_service_port(const char* service, AddressType type, unsigned short* port);
int qar_get_source_address(IQarNetworkAddress* destination, IQarNetworkAddress** source);
int qar_is_family_available(AddressType type, bool* available);
