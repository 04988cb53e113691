#include "snmp/value/qas_null.h"

int QasNull::assign(const IQasValue* other) { return same_tag(other) ? kOk : kErrBadArgument; }

void QasNull::clear() {}

bool QasNull::equals(const IQasValue* other) const { return same_tag(other); }
