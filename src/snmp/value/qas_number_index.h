// Table-index encoding of the 32-bit numbers: one sub-identifier, IMPLIED playing no part.
#pragma once

#include <cstdint>

class IQasOid;

// Appends the number as one sub-identifier; null oid: -2.
int qas_append_number_index(IQasOid* oid, uint32_t value);
// Makes the OID hold the number as its single component; null oid: -2.
int qas_write_number_index(IQasOid* oid, uint32_t value);
// Reads component 0 into `*value` (0xFFFFFFFF when the read fails) and returns the read's status;
// null oid: -2 and `*value` untouched.
int qas_read_number_index(const IQasOid* oid, uint32_t* value);
