// QasCounter64: Counter64, held as its upper and lower 32 bits.
#pragma once

#include "snmp/value/qas_value_class.h"

class QasCounter64 : public QasValueClass<QasCounter64, QasValueBase, kCounter64,
                                          &IQasValueVisitor::visit_counter64> {
 public:
  QasCounter64() = default;

  int assign(const IQasValue* other) override;
  void clear() override;
  bool equals(const IQasValue* other) const override;
  // The lower half: callers that only know 32-bit numbers read the counter modulo 2^32.
  uint32_t get_uint32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  uint32_t get_high(int* err) const override;
  uint32_t get_low(int* err) const override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;
  int set_high(uint32_t value) override;
  int set_low(uint32_t value) override;
  size_t get_length() const override;

 protected:
  ~QasCounter64() override = default;

 private:
  void set_value(uint64_t value);

  uint32_t high_ = 0;
  uint32_t low_ = 0;
};
