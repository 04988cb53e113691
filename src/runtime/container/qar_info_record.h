// A lock-guarded record of optional integer and text properties with two views, reached from
// each other by an interface query with an interface-id text.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/windows.h"
#include "runtime/container/qar_optional.h"

inline constexpr char kQarInfoObjectId[] = "9d9d74f1-fddd-4aaf-9a6c-3ee6bd656577";
inline constexpr char kQarInfoRecordId[] = "9d78b717-c139-4ba9-bd5d-99315bda40e1";
inline constexpr char kQarInfoRecordExId[] = "dc0562fd-e8d5-4835-9562-c6b1081e227a";

// The two numbers both views share.
class IQarInfoObject {
 public:
  virtual int32_t get_number_1() = 0;
  virtual void set_number_1(int32_t value) = 0;
  virtual int32_t get_number_2() = 0;
  virtual void set_number_2(int32_t value) = 0;

 protected:
  ~IQarInfoObject() = default;
};

class IQarInfoRecord : public IQarInfoObject {
 public:
  // Null when unset.
  virtual const char* get_text_1() = 0;
  virtual int set_text_1(const char* text) = 0;
  virtual const char* get_text_2() = 0;
  virtual int set_text_2(const char* text) = 0;
  virtual const char* get_text_3() = 0;
  virtual int set_text_3(const char* text) = 0;
  // Numbers 1 and 2 and texts 1 to 3; an unset text compares as "".
  virtual bool equals(IQarInfoRecord* other) = 0;
  virtual IQarInfoRecord* clone() const = 0;  // forwards to the next slot
  virtual IQarInfoRecord* clone() = 0;
  virtual void release() = 0;
  virtual ~IQarInfoRecord() = default;
  virtual int query_interface(const char* id, void** out) = 0;
  virtual int query_interface(const char* id,
                              void** out) const = 0;  // forwards to the previous slot
  virtual const char* get_interface_selector() = 0;
  // The record keeps the pointer, not a copy: the text must outlive the record.
  virtual void set_interface_selector(const char* id) = 0;
};

class IQarInfoRecordEx : public IQarInfoObject {
 public:
  virtual const char* get_text_4() = 0;
  virtual int32_t get_number_3() = 0;
  virtual int32_t get_number_4() = 0;
  virtual int32_t get_number_5() = 0;
  virtual const char* get_text_5() = 0;
  virtual const char* get_text_6() = 0;
  virtual int set_text_4(const char* text) = 0;
  // -1 means unset and is refused.
  virtual int set_number_3(int32_t value) = 0;
  virtual int set_number_4(int32_t value) = 0;
  virtual int set_number_5(int32_t value) = 0;
  virtual int set_text_5(const char* text) = 0;
  virtual int set_text_6(const char* text) = 0;
  // Numbers 1 to 5 and texts 4 to 6.
  virtual bool equals(IQarInfoRecordEx* other) = 0;
  virtual IQarInfoRecordEx* clone() = 0;
  virtual IQarInfoRecord* clone() const = 0;
  virtual void release() = 0;

 protected:
  ~IQarInfoRecordEx() = default;
};

class QarInfoRecord final : public IQarInfoRecord, public IQarInfoRecordEx {
 public:
  QarInfoRecord();
  ~QarInfoRecord() override;
  QarInfoRecord(const QarInfoRecord&) = delete;
  QarInfoRecord& operator=(const QarInfoRecord&) = delete;

  int32_t get_number_1() override;
  void set_number_1(int32_t value) override;
  int32_t get_number_2() override;
  void set_number_2(int32_t value) override;

  const char* get_text_1() override { return get_text(text_1_); }
  int set_text_1(const char* text) override { return set_text(text_1_, text); }
  const char* get_text_2() override { return get_text(text_2_); }
  int set_text_2(const char* text) override { return set_text(text_2_, text); }
  const char* get_text_3() override { return get_text(text_3_); }
  int set_text_3(const char* text) override { return set_text(text_3_, text); }
  bool equals(IQarInfoRecord* other) override;
  QarInfoRecord* clone() const override;
  QarInfoRecord* clone() override;
  void release() override;
  int query_interface(const char* id, void** out) override;
  int query_interface(const char* id, void** out) const override;
  const char* get_interface_selector() override { return interface_selector_.load(); }
  void set_interface_selector(const char* id) override;

  const char* get_text_4() override { return get_text(text_4_); }
  int32_t get_number_3() override { return get_number(number_3_); }
  int32_t get_number_4() override { return get_number(number_4_); }
  int32_t get_number_5() override { return get_number(number_5_); }
  const char* get_text_5() override { return get_text(text_5_); }
  const char* get_text_6() override { return get_text(text_6_); }
  int set_text_4(const char* text) override { return set_text(text_4_, text); }
  int set_number_3(int32_t value) override { return set_checked_number(number_3_, value); }
  int set_number_4(int32_t value) override { return set_checked_number(number_4_, value); }
  int set_number_5(int32_t value) override { return set_checked_number(number_5_, value); }
  int set_text_5(const char* text) override { return set_text(text_5_, text); }
  int set_text_6(const char* text) override { return set_text(text_6_, text); }
  bool equals(IQarInfoRecordEx* other) override;

 private:
  // The lock of a view that belongs to a QarInfoRecord, or null.
  static CRITICAL_SECTION* lock_of(IQarInfoObject* view);
  int32_t get_number(const QarOptionalInt& number);
  int set_checked_number(QarOptionalInt& number, int32_t value);
  const char* get_text(const QarOptionalString& text);
  int set_text(QarOptionalString& text, const char* value);

  mutable CRITICAL_SECTION lock_;
  QarOptionalInt number_1_;
  QarOptionalInt number_2_;
  QarOptionalString text_1_;
  QarOptionalString text_2_;
  QarOptionalString text_3_;
  QarOptionalString text_4_;
  QarOptionalInt number_3_;
  QarOptionalInt number_4_;
  QarOptionalInt number_5_;
  QarOptionalString text_5_;
  QarOptionalString text_6_;
  // Read without the lock, so atomic.
  std::atomic<const char*> interface_selector_{nullptr};
};

// Copies every set property that both records expose through their current selectors.
int qar_copy_info_record(IQarInfoRecord* destination, IQarInfoRecord* source);
int qar_copy_info_texts(IQarInfoRecord* destination, IQarInfoRecord* source);
int qar_copy_info_ex(IQarInfoRecordEx* destination, IQarInfoRecordEx* source);
int qar_copy_info_numbers(IQarInfoRecord* destination, IQarInfoRecord* source);
