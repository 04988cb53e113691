// The operations that both forms of the name and address service share: the source address for
// a destination and whether an address family has a usable interface. They ask IP Helper, which
// they load and free on every call.
#include "net/qar_net_utility.h"

#include "corvane/qar_status.h"
#include "net/idatagram_socket.h"
#include "net/nqar_socket_api.h"
#include "net/qar_net_table_manager.h"
#include "net/winsock_scope.h"
#include "platform/iphlpapi.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_module.h"
#include "runtime/text/qar_scoped_buffer.h"

#include <cstring>

namespace {

// Unicast addresses with their prefixes are all that the adapter walks below read, so the other
// address lists are left out of the reply.
constexpr ULONG kAdapterFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_PREFIX;  // 30
// The adapter list can grow between the size call and the fill call; it is then asked for again.
constexpr int kReadAttempts = 4;

// IP Helper declares the functions only, so the pointer types come from its prototypes.
using GetAdaptersAddressesFn = decltype(&GetAdaptersAddresses);
using GetAdaptersInfoFn = decltype(&GetAdaptersInfo);
using GetBestInterfaceExFn = decltype(&GetBestInterfaceEx);

// GetProcAddress returns a generic procedure pointer, so it is cast through a plain function
// pointer to the prototype-derived type F. A name that the module lacks gives null.
template <typename F>
F entry_point(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The adapters of a family into `buffer`: kOk, kErrNoMemory, or kErrFailed when the list cannot
// be read (no adapters included).
int read_adapters(GetAdaptersAddressesFn get_adapters, ULONG family, QarScopedBuffer* buffer) {
  // The first call passes no buffer only to learn the size. Any answer other than
  // ERROR_BUFFER_OVERFLOW is treated as unreadable, which includes the case where there are no
  // adapters.
  ULONG size = 0;
  ULONG result = get_adapters(family, kAdapterFlags, nullptr, nullptr, &size);
  if (result != ERROR_BUFFER_OVERFLOW) return kErrFailed;
  // Each pass allocates the size that the previous call reported. For example, the size call says
  // 15000 bytes, but an adapter appears before the fill call; that call overflows and reports
  // 16000, and the next pass allocates 16000. If all four passes still overflow, the function
  // gives kErrFailed.
  for (int attempt = 0; attempt < kReadAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    if (size == 0) return kErrNoMemory;
    void* block = qar_malloc(size);
    if (block == nullptr) return kErrNoMemory;
    // The block is zeroed and handed to the caller's buffer before it is filled, so a failed fill
    // still leaves it owned.
    std::memset(block, 0, size);
    buffer->reset(block);
    result = get_adapters(family, kAdapterFlags, nullptr, static_cast<PIP_ADAPTER_ADDRESSES>(block),
                          &size);
  }
  return result == NO_ERROR ? kOk : kErrFailed;
}

// The first unicast address of an adapter, when it is a socket address of `family`.
const sockaddr* first_unicast(const IP_ADAPTER_ADDRESSES* adapter, int family, int* length) {
  // Only an adapter's first unicast address is examined. The length check ensures the reported
  // sockaddr is at least as large as the family's structure before callers read it as one.
  const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
  if (unicast == nullptr || unicast->Address.lpSockaddr == nullptr) return nullptr;
  const sockaddr* address = unicast->Address.lpSockaddr;
  int needed = family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6))
                                  : static_cast<int>(sizeof(sockaddr_in));
  if (address->sa_family != family || unicast->Address.iSockaddrLength < needed) return nullptr;
  *length = unicast->Address.iSockaddrLength;
  return address;
}

// Whether a datagram socket of the type can be made.
bool probe(AddressType type) {
  // The socket lives only in the holder, so it goes when probe returns; only the success of its
  // creation counts.
  QarHolder<IDataGramSocket> socket;
  return qar_create_datagram_socket(type, socket.out()) == kOk;
}

}  // namespace

int QarNetUtility::get_source_address(IQarNetworkAddress* destination,
                                      IQarNetworkAddress** source) {
  if (destination == nullptr || source == nullptr) return kErrBadArgument;
  AddressType type = destination->get_type();
  // IPv4 and IPX destinations go to get_source_address_v4. Any type other than IPv6 is rejected
  // here, before Winsock or IP Helper is touched.
  if (type == kAddressIPv4 || type == kAddressIPX)
    return get_source_address_v4(destination, source);
  if (type != kAddressIPv6) return kErrBadArgument;

  int status = kOk;
  // Destruction runs in reverse order. The getaddrinfo list and adapter buffer go first, then
  // iphlpapi.dll is freed, and only then does Winsock cleanup run, so nothing outlives what it
  // depends on.
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  QarModuleHolder module(qar_load_module("iphlpapi.dll", 0));
  if (module.get() == nullptr) return kErrNotSupported;
  auto get_best_interface = entry_point<GetBestInterfaceExFn>(module.get(), "GetBestInterfaceEx");
  auto get_adapters = entry_point<GetAdaptersAddressesFn>(module.get(), "GetAdaptersAddresses");
  if (get_best_interface == nullptr || get_adapters == nullptr) return kErrNotSupported;

  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  // The destination's text is read back as a numeric address to get a sockaddr for
  // GetBestInterfaceEx. The family used afterwards is that of the first result, not the
  // AddressType.
  if (destination->get_text() == nullptr ||
      NQarSocketAPI::getaddrinfo(destination->get_text(), nullptr, &hints, &results) != 0 ||
      results == nullptr) {
    return kErrFailed;
  }
  struct ResultsHolder {
    addrinfo* list;
    ~ResultsHolder() { NQarSocketAPI::freeaddrinfo(list); }
  } results_holder{results};
  const int family = results->ai_family;

  DWORD if_index = 0;
  // GetBestInterfaceEx names the interface index that routing would use to reach the destination.
  // The adapter list is then searched for that index.
  if (get_best_interface(results->ai_addr, &if_index) != NO_ERROR) return kErrNotSupported;
  QarScopedBuffer buffer;
  if (int read = read_adapters(get_adapters, static_cast<ULONG>(family), &buffer); read != kOk)
    return read;

  for (auto* adapter = static_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
       adapter = adapter->Next) {
    int length = 0;
    const sockaddr* address = first_unicast(adapter, family, &length);
    // IPv6 and IPv4 use separate index fields. An adapter is used only when its index matches and
    // its first unicast address is of the destination's family.
    DWORD adapter_index = family == AF_INET6 ? adapter->Ipv6IfIndex : adapter->IfIndex;
    if (address == nullptr || adapter_index != if_index) continue;
    char host[NI_MAXHOST] = {};
    // A formatting failure on the matching adapter ends the search with kErrFailed; later adapters
    // are not tried.
    if (NQarSocketAPI::getnameinfo(address, length, host, sizeof host, nullptr, 0,
                                   NI_NUMERICHOST) != 0) {
      return kErrFailed;
    }
    QarHolder<IQarNetworkAddress> found(qar_create_network_address(&status));
    if (found.get() == nullptr) return status;
    // The source keeps the destination's type and port with the local host text. *source is
    // written only after set succeeds.
    status = found.get()->set(host, type, destination->get_port());
    if (status != kOk) return status;
    *source = found.take();
    return kOk;
  }
  return kErrFailed;
}

int QarNetUtility::is_family_available(AddressType type, bool* available) {
  if (available == nullptr) return kErrBadArgument;
  if (type == kAddressIPv4) {
    QarModuleHolder module(qar_load_module("iphlpapi.dll", 0));
    auto get_adapters_info = module.get() == nullptr
                                 ? nullptr
                                 : entry_point<GetAdaptersInfoFn>(module.get(), "GetAdaptersInfo");
    if (get_adapters_info != nullptr) {
      ULONG size = 0;
      DWORD result = get_adapters_info(nullptr, &size);
      if (result == ERROR_NO_DATA) {
        *available = false;
        return kOk;
      }
      if (result == ERROR_BUFFER_OVERFLOW) {
        if (size == 0) return kErrNoMemory;
        QarScopedBuffer buffer(qar_malloc(size));
        if (buffer.get() == nullptr) return kErrNoMemory;
        if (get_adapters_info(static_cast<PIP_ADAPTER_INFO>(buffer.get()), &size) == NO_ERROR) {
          bool found = false;
          for (auto* adapter = static_cast<const IP_ADAPTER_INFO*>(buffer.get());
               adapter != nullptr && !found; adapter = adapter->Next) {
            found = adapter->Type != MIB_IF_TYPE_LOOPBACK &&
                    std::strncmp(adapter->IpAddressList.IpAddress.String, "0.0.0.0",
                                 sizeof adapter->IpAddressList.IpAddress.String) != 0;
          }
          *available = found;
          return kOk;
        }
      }
    }
    *available = probe(type);
    return kOk;
  }
  if (type == kAddressIPv6) {
    *available = false;
    QarModuleHolder module(qar_load_module("iphlpapi.dll", 0));
    if (module.get() == nullptr) return kOk;
    auto get_adapters = entry_point<GetAdaptersAddressesFn>(module.get(), "GetAdaptersAddresses");
    if (get_adapters == nullptr) return kOk;
    QarScopedBuffer buffer;
    int status = read_adapters(get_adapters, AF_INET6, &buffer);
    if (status == kErrNoMemory) return status;
    if (status != kOk) return kOk;
    for (auto* adapter = static_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
         adapter = adapter->Next) {
      int length = 0;
      const auto* address =
          reinterpret_cast<const sockaddr_in6*>(first_unicast(adapter, AF_INET6, &length));
      // Loopback and tunnel adapters never count. Neither does an adapter whose first unicast
      // address is the unspecified address, which is all zero bytes.
      if (address == nullptr || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
          adapter->IfType == IF_TYPE_TUNNEL) {
        continue;
      }
      static const in6_addr kUnspecified{};
      if (std::memcmp(&address->sin6_addr, &kUnspecified, sizeof kUnspecified) != 0) {
        *available = true;
        break;
      }
    }
    return kOk;
  }
  *available = probe(type);
  return kOk;
}
