// The one implementation of IQasPdu.
#pragma once

#include "corvane/iqas_pdu.h"
#include "runtime/qar_memory.h"

#include <cstddef>
#include <new>

// Declares the PDU: a type, three header numbers (request id, error status, error index), a
// variable-binding list, and the trap fields time stamp and enterprise, all reached through the
// IQasPdu interface. Copying is disabled, and clone and assign are the declared ways to duplicate
// one.
class QasPdu final : public IQasPdu {
 public:
  // A new PDU has type kPduTypeNone, zero header numbers, and a null list, time stamp and
  // enterprise, as the member initialisers below give.
  QasPdu() = default;
  // Public for the decoder's scratch header on the stack; heap PDUs end in release().
  ~QasPdu();
  QasPdu(const QasPdu&) = delete;
  QasPdu& operator=(const QasPdu&) = delete;

  // PDUs come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // A failed allocation comes back as null rather than an exception, so every new (std::nothrow)
    // of this type must check its result.
    return qar_malloc_object(size);
  }
  // The sized form gives qar_free_object the same object size that operator new passed to
  // qar_malloc_object.
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  void clear() override;
  IQasPdu* clone(int* err) override;
  int assign(IQasPdu* other) override;
  int assign_header(IQasPdu* other) override;
  bool equals(IQasPdu* other) override;
  int get_type() override { return type_; }
  void set_type(int type) override { type_ = type; }
  IQasVarBindList* get_var_bind_list() override { return list_; }
  void set_var_bind_list(IQasVarBindList* list) override;
  IQasVarBindList* take_var_bind_list() override;
  int add_var_bind(IQasOid* oid, IQasValue* value) override;
  int append_var_bind(IQasVarBind* var_bind) override;
  int add_var_bind_front(IQasOid* oid, IQasValue* value) override;
  int insert_var_bind_front(IQasVarBind* var_bind) override;
  void pop_front_var_bind_parts(IQasOid** oid, IQasValue** value) override;
  IQasVarBind* pop_front_var_bind() override;
  int32_t get_request_id() override { return request_id_; }
  int32_t get_error_status() override { return error_status_; }
  int64_t get_error_index() override { return error_index_; }
  void set_request_id(int32_t id) override { request_id_ = id; }
  void set_error_status(int32_t status) override { error_status_ = status; }
  void set_error_index(int64_t index) override { error_index_ = index; }
  IQasValue* get_time_stamp() override { return time_stamp_; }
  IQasOid* get_enterprise() override { return enterprise_; }
  IQasValue* take_time_stamp() override;
  IQasOid* take_enterprise() override;
  int set_time_stamp(IQasValue* value) override;
  int set_enterprise(IQasValue* value) override;

 private:
  // The list, made on first use; null when it cannot be made.
  IQasVarBindList* ensure_list();

  // Stays kPduTypeNone until set_type is called.
  int type_ = kPduTypeNone;
  // Null until set_var_bind_list gives one or ensure_list makes one.
  IQasVarBindList* list_ = nullptr;
  int32_t request_id_ = 0;
  int32_t error_status_ = 0;
  int64_t error_index_ = 0;
  // Trap fields: null until set, and handed out by take_time_stamp and take_enterprise.
  IQasValue* time_stamp_ = nullptr;
  IQasOid* enterprise_ = nullptr;
};
