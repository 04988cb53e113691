#include "snmp/ber/trans_stream.h"

#include "runtime/qar_set_status.h"
#include "snmp/ber/ber_decoder.h"
#include "snmp/ber/ber_encoder.h"
#include "snmp/ber/trans_stream_registry.h"

#include <new>

namespace {

TransStream s_trans_stream;

}  // namespace

IQasTransStream* TransStream::create_encode_stream(int* err) {
  IQasTransStream* stream = new (std::nothrow) BerEncoder();
  qar_set_status(err, stream != nullptr ? kOk : kErrNoMemory);
  return stream;
}

IQasTransStream* TransStream::create_decode_stream(int* err) {
  IQasTransStream* stream = new (std::nothrow) BerDecoder();
  qar_set_status(err, stream != nullptr ? kOk : kErrNoMemory);
  return stream;
}

int register_trans_stream() { return TransStreamRegistry::instance().add(&s_trans_stream); }

namespace {

[[maybe_unused]] const int s_registered = register_trans_stream();

}  // namespace
