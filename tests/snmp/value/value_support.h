// Helpers of the value tests: owning pointers that release, and text of values and OIDs.
#pragma once

#include "corvane/iqas_value.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct QasReleaser {
  void operator()(IQasValue* value) const { value->release(); }
  void operator()(IQasOid* oid) const { oid->release(); }
  void operator()(IQarByteString* text) const { text->release(); }
};
using ValuePtr = std::unique_ptr<IQasValue, QasReleaser>;
using OidPtr = std::unique_ptr<IQasOid, QasReleaser>;
using BytesPtr = std::unique_ptr<IQarByteString, QasReleaser>;

// Every index count: read the whole index.
constexpr uint32_t kAll = kIndexCountAll;

// head followed by part, times times: long OID texts and contents.
inline std::string repeated(const char* head, const char* part, int times) {
  std::string text = head;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

inline ValuePtr make_value(int tag) {
  int err = 1;
  ValuePtr value(qas_create_value(tag, &err));
  EXPECT_EQ(err, kOk) << "tag " << tag;
  return value;
}

inline ValuePtr value_from(const char* text, int tag) {
  ValuePtr value = make_value(tag);
  EXPECT_EQ(value->set_string(text), kOk) << text;
  return value;
}

// An OID holding the text as given (not checked).
inline OidPtr make_oid(const char* text = "") {
  int err = 1;
  OidPtr oid(qas_create_oid(&err));
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(QasOid::from(oid.get())->set_string(text), kOk);
  return oid;
}

inline std::string bytes_text(const IQarByteString* bytes) {
  const char* data = bytes->get_data();
  return data == nullptr ? std::string() : std::string(data, bytes->get_length());
}

// The text form of a value; `status` receives the conversion's status.
inline std::string text_of(const IQasValue* value, int* status = nullptr) {
  int err = 1;
  BytesPtr text(value->to_string(&err));
  if (status != nullptr) *status = err;
  EXPECT_NE(text, nullptr);
  return text == nullptr ? std::string() : bytes_text(text.get());
}

inline std::string raw_bytes(const IQasValue* value) {
  size_t length = 0;
  int err = 1;
  const unsigned char* bytes = value->get_bytes(&length, &err);
  EXPECT_EQ(err, kOk);
  return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
}

inline std::string oid_text(const IQasOid* oid) {
  const QasOid* impl = QasOid::from(oid);
  return std::string(impl->text(), impl->text_length());
}

inline IQasValue* as_value(IQasOid* oid) { return QasOid::from(oid); }
