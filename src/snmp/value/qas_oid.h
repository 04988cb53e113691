// QasOid: OBJECT IDENTIFIER. The components are kept as dotted decimal text (the form hosts hand
// over and the SNMPv3 adapter passes on), with a cached component count and a cursor that makes
// reading the components in order linear in the text's length. A decoded OID may instead hold only
// its BER content, the text being made on first need: most decoded names are only compared, read
// component by component or sent on, and formatting each of them would cost more than decoding.
#pragma once

#include "corvane/iqas_oid.h"
#include "runtime/text/qar_string.h"
#include "snmp/value/qas_oid_codec.h"
#include "snmp/value/qas_value_base.h"

class QasOid : public IQasOid, public QasValueBase {
 public:
  QasOid() = default;

  // QasOid is the only implementation of IQasOid.
  static QasOid* from(IQasOid* oid) { return static_cast<QasOid*>(oid); }
  static const QasOid* from(const IQasOid* oid) { return static_cast<const QasOid*>(oid); }

  // The dotted text (made now if only the BER content is held); null and 0 when it cannot be made.
  const char* text() const {
    return text_pending_ && materialize() != kOk ? nullptr : text_.c_str();
  }
  size_t text_length() const {
    return text_pending_ && materialize() != kOk ? 0 : static_cast<size_t>(text_.length());
  }
  // The dotted text with its length, or -3 when it cannot be made.
  int get_text(const char** text, size_t* length) const;

  // The BER content of the components, kept by the codec so that an OID sent again (or decoded
  // and sent on, as a walk does) is not parsed from its text each time. Null when not known; any
  // change of the text forgets it. Content longer than the room kept here is not stored.
  const unsigned char* cached_ber(size_t* length) const {
    if (!ber_known_) return nullptr;
    *length = ber_length_;
    return ber_;
  }
  void cache_ber(const unsigned char* content, size_t length) const;
  // Makes and keeps the BER content of the text, as sending it would, for a name that will be
  // compared many times. Nothing changes when the text cannot be sent.
  void cache_ber_of_text() const;
  // Holds the OID as BER content alone, which must be complete, in canonical form (no
  // sub-identifier starting with 0x80) and of sub-identifiers of at most 32 bits. False, with the
  // OID unchanged, when the content is longer than the room kept for it.
  bool set_ber(const unsigned char* content, size_t length);

  // How this OID relates to `other` in numeric order, component by component, as a
  // QasOidRelation (compare_oid orders by text): one pass over both BER contents where both are
  // known, as for decoded names and names sent before, else over both texts.
  int compare_numeric(const QasOid& other) const;

  // Shared by IQasOid and IQasValue.
  QasOid* clone(int* err) const override;
  void release() override;

  // IQasOid
  int compare(const char* text, int* err) const override;
  int compare_oid(const IQasOid* other, int* err) const override;
  int remove_prefix(const char* text) override;
  int remove_prefix_oid(const IQasOid* other) override;
  int append(const char* text) override;
  int append_sub_id(uint32_t sub_id) override;
  int append_oid(const IQasOid* other) override;
  int append_index_text(const char* text, int tag, bool implied) override;
  int append_index(const IQasValue* value, bool implied) override;
  IQasOid* take_prefix(size_t count, int* err) override;
  int take_prefix_into(IQasOid* dest, size_t count) override;
  uint32_t take_sub_id(int* err) override;
  IQarByteString* take_prefix_text(size_t count, int* err) override;
  int take_prefix_text_into(IQarByteString* dest, size_t count) override;
  IQasValue* take_index(int tag, int* err, bool implied, uint32_t count) override;
  int take_index_into(IQasValue* value, bool implied, uint32_t count) override;
  int remove(size_t start, size_t count) override;
  IQasValue* get_index(int tag, int* err, bool implied) const override;
  int get_index_into(IQasValue* value, bool implied) const override;
  int set_index(const IQasValue* value, bool implied) override;

  // IQasValue
  int accept(IQasValueVisitor* visitor) override;
  int assign(const IQasValue* other) override;
  void clear() override;
  int get_type() const override;
  bool equals(const IQasValue* other) const override;
  IQasOid* as_oid() override;
  void query_interface(unsigned id, void** out) override;
  bool is_valid() const override;
  uint32_t get_uint32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  const unsigned char* get_bytes(size_t* length, int* err) const override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;
  int set_bytes(const unsigned char* bytes, size_t length) override;
  size_t get_length() const override;
  size_t get_index_length(bool implied) const override;
  uint32_t get_element(size_t index, int* err) const override;
  int append_index(IQasOid* dest, bool implied) const override;
  int write_index(IQasOid* dest, bool implied) const override;
  int read_index(const IQasOid* source, bool implied, uint32_t count) override;

 protected:
  ~QasOid() override = default;

 private:
  // Replaces the text; the count becomes unknown. -3 when the text cannot be stored.
  int set_text(const char* text, size_t length);
  // Appends a dot (unless empty) and the text, which must not lie inside this OID's own text.
  int append_text(const char* text, size_t length);
  int compare_text(const char* other, size_t other_length) const;
  // Offset of component k (below the count) in the text.
  size_t offset_of(size_t component) const;
  void text_changed(int64_t count);
  // Makes the text of the content held alone: kOk, or -3 with the OID unchanged.
  int materialize() const;
  static constexpr size_t kBerCacheSize = 40;
  static constexpr size_t kPendingTextSize = qas_oid_text_room(kBerCacheSize);
  struct TextView {
    const char* data;
    size_t length;
  };
  // The text for reading: the stored one, made on first need, or when it cannot be stored,
  // formatted into `scratch` (room for the text of any content kept here). Reading never fails.
  TextView read_text(char (&scratch)[kPendingTextSize]) const;
  // Component `index` (below the count) of the content held alone.
  uint32_t pending_element(size_t index) const;
  // Takes `source`'s content-only state.
  void copy_pending(const QasOid& source);
  friend int qas_check_oid(const IQasOid* oid);

  // While text_pending_, the value is the BER content alone and text_ means nothing.
  mutable QarString text_;
  mutable bool text_pending_ = false;
  mutable int64_t count_ = 0;  // -1: not known until get_length counts the dots
  // The last component located and its offset; component 0 at offset 0 is always a valid start.
  mutable size_t cursor_component_ = 0;
  mutable size_t cursor_offset_ = 0;
  mutable bool ber_known_ = false;
  mutable uint8_t ber_length_ = 0;
  mutable unsigned char ber_[kBerCacheSize];
};

// A new OID without components; null with -3 when it cannot be made.
IQasOid* qas_create_oid(int* err);
// A new OID holding the text (a null text: no components); null with -2 when the text cannot be
// sent as an OID (qas_check_oid_text), -3 when the OID cannot be made.
IQasOid* qas_create_oid_from_string(const char* text, int* err);

// kOk when the OID can be sent as it stands (qas_check_oid_text), else kErrBadArgument.
int qas_check_oid(const IQasOid* oid);
