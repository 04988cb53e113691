// The common base classes of the transform streams: the raw packet and version shared by both
// directions, the encoder's count of written bindings, the decoder's target kind and header-only
// flag. The user sets these before run and reads the count after it.
#pragma once

#include "runtime/qar_memory.h"
#include "snmp/ber/iqas_trans_stream.h"
#include "snmp/value/iqas_value_visitor.h"

#include <cstddef>
#include <new>

class IQasRawPacket;

class QasTransStreamBase : public IQasTransStream, public IQasValueVisitor {
 public:
  // Streams come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override { delete this; }
  // The base defaults; the concrete streams replace what they support.
  int translate_request_header(IQasPdu* pdu) override;
  int translate_v1_trap_header(IQasPdu* pdu) override;
  int translate_v2_trap_header(IQasPdu* pdu) override;

  void set_raw_packet(IQasRawPacket* raw) { raw_ = raw; }
  int get_version() const { return version_; }

 protected:
  // The request header, or for a trap the SNMPv1 header (version 0) or the SNMPv2 one.
  int translate_header(IQasPdu* pdu);

  IQasRawPacket* raw_ = nullptr;
  int version_ = -1;
};

class QasEncodeStreamBase : public QasTransStreamBase {
 public:
  size_t get_count() const { return count_; }

 protected:
  size_t count_ = 0;
};

class QasDecodeStreamBase : public QasTransStreamBase {
 public:
  void set_kind(int kind) { kind_ = kind; }
  void set_header_only(bool header_only) { header_only_ = header_only; }

 protected:
  int kind_ = -1;
  bool header_only_ = false;
};
