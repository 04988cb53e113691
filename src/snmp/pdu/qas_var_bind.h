// The one implementation of IQasVarBind: an OID, a value and a status, the two parts owned.
#pragma once

#include "corvane/iqas_var_bind.h"
#include "runtime/qar_memory.h"

#include <cstddef>
#include <new>

class QasVarBind final : public IQasVarBind {
 public:
  QasVarBind() = default;
  QasVarBind(const QasVarBind&) = delete;
  QasVarBind& operator=(const QasVarBind&) = delete;

  // Bindings come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  IQasVarBind* clone(int* err) override;
  bool equals(IQasVarBind* other) override;
  int set(IQasOid* oid, IQasValue* value) override;
  int assign_parts(IQasOid* oid, IQasValue* value) override;
  void detach(IQasOid** oid, IQasValue** value) override;
  void set_oid(IQasOid* oid) override;
  void set_value(IQasValue* value) override;
  IQasOid* get_oid() override { return oid_; }
  IQasValue* get_value() override { return value_; }
  int get_status() override { return status_; }
  void set_status(int status) override { status_ = status; }

 private:
  ~QasVarBind();

  IQasOid* oid_ = nullptr;
  IQasValue* value_ = nullptr;
  int status_ = 0;
};
