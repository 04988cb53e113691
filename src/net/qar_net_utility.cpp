/*
 * Owns the single QarNetUtility instance and routes every free qar_* function to it.
 * qar_ensure_net_utility builds the instance on first use. It picks the Ws2 form when
 * NQarSocketAPI reports the extended API and the Ws1 form otherwise. Every wrapper calls it first,
 * so callers need no set-up step. The instance sits in storage handed to instance_block and is
 * published through an atomic pointer only after its constructor has run. is_address and
 * same_address are built on the virtual get_address_type and normalize_address, so they follow
 * whichever form was chosen.
 */
#include "net/qar_net_utility.h"
#include "net/qar_net_utility_state.h"

#include "corvane/qar_status.h"
#include "net/address_text_canonical.h"
#include "net/nqar_socket_api.h"
#include "net/qar_net_utility_ws1.h"
#include "net/qar_net_utility_ws2.h"
#include "platform/module_life.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "runtime/text/qar_scoped_buffer.h"

#include <atomic>
#include <cstring>
#include <new>

namespace qar_net_utility_state {

// In this order, so that the instance is freed at unload before the lock goes.
QarModuleObject<QarCriticalSection> instance_lock;
QarModuleObject<QarScopedBuffer> instance_block;
constinit std::atomic<QarNetUtility*> instance{nullptr};

}  // namespace qar_net_utility_state

namespace {

namespace state = qar_net_utility_state;

// The raw block is given to instance_block before the object is built in it, so the storage is
// already tied to unload when construction runs. A failed allocation returns null and leaves
// instance_block untouched.
template <typename Form>
QarNetUtility* make_form() {
  void* block = qar_malloc(sizeof(Form));
  if (block == nullptr) return nullptr;
  state::instance_block->reset(block);
  return new (block) Form();
}

}  // namespace

// A text that get_address_type rejects returns that failure status rather than false. The status
// differs by form: kErrBadAddress from Ws1, kErrFailed from Ws2. *is_address is written only when
// the type lookup succeeds.
int QarNetUtility::is_address(const char* text, bool* is_address) {
  if (is_address == nullptr) return kErrBadArgument;
  AddressType type = kAddressNone;
  int status = get_address_type(text, &type);
  if (status != kOk) return status;
  *is_address = type != kAddressNone;
  return kOk;
}

int QarNetUtility::same_address(const char* a, const char* b, bool* same) {
  if (same == nullptr) return kErrBadArgument;
  // A reply's sender reads as the agent's address was written: nothing to normalise.
  if (a != nullptr && b != nullptr && std::strcmp(a, b) == 0 &&
      qar_simple_address_type(a) == kAddressIPv4) {
    *same = true;
    return kOk;
  }
  // Both sides go through the chosen form's normalize_address, so two spellings of one IPv6
  // address compare equal under Ws2. A null a or b reaches normalize_address and comes back as its
  // kErrBadArgument.
  QarHolder<IQarByteString> first;
  int status = qar_normalize_address(a, first.out());
  if (status != kOk) return status;
  QarHolder<IQarByteString> second;
  status = qar_normalize_address(b, second.out());
  if (status != kOk) return status;
  *same = first.get()->equals_string(second.get());
  return kOk;
}

// Double-checked creation. The first acquire load skips the lock once the instance exists. The
// second load, under the lock, stops a thread that waited on the lock from building a second
// instance. The release store pairs with the acquire loads, so a reader that sees the pointer also
// sees the constructed object.
int qar_ensure_net_utility() {
  if (state::instance.load(std::memory_order_acquire) != nullptr) return kOk;
  QarScopedLock lock(&state::instance_lock->section);
  if (state::instance.load(std::memory_order_acquire) != nullptr) return kOk;
  QarNetUtility* instance = NQarSocketAPI::has_extended_api() ? make_form<QarNetUtilityWs2>()
                                                              : make_form<QarNetUtilityWs1>();
  if (instance == nullptr) return kErrNoMemory;
  state::instance.store(instance, std::memory_order_release);
  return kOk;
}

QarNetUtility* qar_net_utility() { return state::instance.load(std::memory_order_acquire); }

// Each wrapper below has the same shape: a creation failure is returned as is, and otherwise the
// call goes to the instance's method of the same name.
int qar_normalize_address(const char* text, IQarByteString** out) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->normalize_address(text, out);
}

int qar_get_address_type(const char* text, AddressType* type) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->get_address_type(text, type);
}

int qar_is_address(const char* text, bool* is_address) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->is_address(text, is_address);
}

int qar_same_address(const char* a, const char* b, bool* same) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->same_address(a, b, same);
}

int qar_resolve_host(const char* name, IQarNetworkAddressList** out) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->resolve_host(name, out);
}

int qar_resolve_address(const char* text, IQarByteString** out) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->resolve_address(text, out);
}

int qar_get_local_address(AddressType type, IQarNetworkAddress** out) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->get_local_address(type, out);
}

int qar_get_service_port(const char* service, AddressType type, unsigned short* port) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->get_service_port(service, type, port);
}

int qar_get_source_address(IQarNetworkAddress* destination, IQarNetworkAddress** source) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->get_source_address(destination, source);
}

int qar_is_family_available(AddressType type, bool* available) {
  int status = qar_ensure_net_utility();
  return status != kOk ? status : qar_net_utility()->is_family_available(type, available);
}
