// One variable binding, an OID and its value. The order of the virtual operations is the
// library's; do not reorder or insert.
#pragma once

class IQasOid;
class IQasValue;

// The status of every variable binding of a reply with an error that names another binding.
inline constexpr int kVarBindErrorElsewhere = 100;

class IQasVarBind {
 public:
  virtual void release() = 0;
  // The clone's status is 0.
  virtual IQasVarBind* clone(int* err) = 0;
  virtual bool equals(IQasVarBind* other) = 0;
  // Takes both parts; a null value becomes a NULL value (-3 when it cannot be made, nothing kept).
  virtual int set(IQasOid* oid, IQasValue* value) = 0;
  virtual int assign_parts(IQasOid* oid, IQasValue* value) = 0;
  // Hands both parts out; a null out pointer releases that part.
  virtual void detach(IQasOid** oid, IQasValue** value) = 0;
  virtual void set_oid(IQasOid* oid) = 0;
  virtual void set_value(IQasValue* value) = 0;
  virtual IQasOid* get_oid() = 0;
  virtual IQasValue* get_value() = 0;
  virtual int get_status() = 0;
  virtual void set_status(int status) = 0;

 protected:
  ~IQasVarBind() = default;
};
