// The ordered variable bindings of a PDU, each owned by the list. The order of the virtual
// operations is the library's; do not reorder or insert.
#pragma once

#include <cstddef>
#include <cstdint>

class IQasOid;
class IQasValue;
class IQasVarBind;

class IQasVarBindList {
 public:
  virtual void release() = 0;
  virtual IQasVarBindList* clone(int* err) = 0;
  virtual bool equals(IQasVarBindList* other) = 0;
  virtual size_t get_count() = 0;
  // -2 for a null OID; -3 when the binding cannot be made (the parts then stay with the caller).
  virtual int add(IQasOid* oid, IQasValue* value) = 0;
  virtual int append(IQasVarBind* var_bind) = 0;
  virtual int add_front(IQasOid* oid, IQasValue* value) = 0;
  virtual int insert_front(IQasVarBind* var_bind) = 0;
  // The element goes to *out, or is released when out is null.
  virtual int remove_at(size_t index, IQasVarBind** out) = 0;
  virtual void pop_front_parts(IQasOid** oid, IQasValue** value) = 0;
  virtual IQasVarBind* pop_front() = 0;
  virtual IQasVarBind* get_at(size_t index) = 0;
  virtual IQasVarBindList* copy_range(size_t start, size_t count, int* err) = 0;
  // Moves the first min(count, get_count()) bindings into a new list.
  virtual IQasVarBindList* take_first(size_t count, int* err) = 0;
  // The binding at 1-based position n gets `status`, every other one kVarBindErrorElsewhere.
  virtual void set_status_at(int status, int64_t n) = 0;
  virtual void set_status_all(int status) = 0;

 protected:
  ~IQasVarBindList() = default;
};
