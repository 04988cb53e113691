// One SNMP PDU with its variable bindings. The order of the virtual operations is the library's;
// do not reorder or insert.
#pragma once

#include <cstdint>

class IQasOid;
class IQasValue;
class IQasVarBind;
class IQasVarBindList;

enum QasPduType : int {
  kPduTypeNone = -1,
  kGet = 0,
  kGetNext = 1,
  kResponse = 2,
  kSet = 3,
  kTrap = 4,  // SNMPv1 Trap and SNMPv2-Trap alike
  kGetBulk = 5,
  kInform = 6,
  kReport = 8,
};

class IQasPdu {
 public:
  virtual void release() = 0;
  // Drops the list, time stamp and enterprise; type -1, error status -1, error index 0.
  virtual void clear() = 0;
  virtual IQasPdu* clone(int* err) = 0;
  virtual int assign(IQasPdu* other) = 0;
  // Type, request id, error status, error index, and the time stamp and enterprise the other has.
  virtual int assign_header(IQasPdu* other) = 0;
  virtual bool equals(IQasPdu* other) = 0;
  virtual int get_type() = 0;
  virtual void set_type(int type) = 0;
  virtual IQasVarBindList* get_var_bind_list() = 0;
  virtual void set_var_bind_list(IQasVarBindList* list) = 0;
  virtual IQasVarBindList* take_var_bind_list() = 0;
  virtual int add_var_bind(IQasOid* oid, IQasValue* value) = 0;
  virtual int append_var_bind(IQasVarBind* var_bind) = 0;
  virtual int add_var_bind_front(IQasOid* oid, IQasValue* value) = 0;
  virtual int insert_var_bind_front(IQasVarBind* var_bind) = 0;
  virtual void pop_front_var_bind_parts(IQasOid** oid, IQasValue** value) = 0;
  virtual IQasVarBind* pop_front_var_bind() = 0;
  virtual int32_t get_request_id() = 0;
  virtual int32_t get_error_status() = 0;
  virtual int64_t get_error_index() = 0;
  virtual void set_request_id(int32_t id) = 0;
  virtual void set_error_status(int32_t status) = 0;
  virtual void set_error_index(int64_t index) = 0;
  virtual IQasValue* get_time_stamp() = 0;
  virtual IQasOid* get_enterprise() = 0;
  virtual IQasValue* take_time_stamp() = 0;
  virtual IQasOid* take_enterprise() = 0;
  // A TimeTicks value only (else -2 and nothing changes).
  virtual int set_time_stamp(IQasValue* value) = 0;
  // An OBJECT IDENTIFIER value only (else -2); the PDU keeps its IQasOid.
  virtual int set_enterprise(IQasValue* value) = 0;

 protected:
  ~IQasPdu() = default;
};
