// IQasValueVisitor: how the codecs reach a value's class without knowing it. Each value's accept()
// calls the one operation of its class and passes the result back unchanged.
#pragma once

class IQasOid;
class IQasValue;

class IQasValueVisitor {
 public:
  virtual int visit_oid(IQasOid* oid) = 0;
  virtual int visit_octet_string(IQasValue* value) = 0;  // OCTET STRING and Opaque
  virtual int visit_integer(IQasValue* value) = 0;
  virtual int visit_null(IQasValue* value) = 0;
  virtual int visit_counter32(IQasValue* value) = 0;
  virtual int visit_unsigned32(IQasValue* value) = 0;
  virtual int visit_time_ticks(IQasValue* value) = 0;
  virtual int visit_counter64(IQasValue* value) = 0;
  virtual int visit_ip_address(IQasValue* value) = 0;
  virtual int visit_ipv6_address(IQasValue* value) = 0;
  virtual int visit_ip_port_address(IQasValue* value) = 0;
  virtual int visit_ipx_address(IQasValue* value) = 0;
  virtual int visit_exception(IQasValue* value) = 0;  // the tag comes from get_type()

 protected:
  ~IQasValueVisitor() = default;
};
