// Small helpers of the BER streams.
#pragma once

#include <cstddef>
#include <cstdint>

class IQasValue;

// The raw bytes of a value (IQasValue::get_bytes), null for no value.
const unsigned char* qas_value_bytes(const IQasValue* value, size_t* length);
// The decimal number at *text as atol reads it; *text then moves past the next "." or becomes
// null when there is none. A null position gives 0xFFFFFFFF.
uint32_t read_dotted_number(const char** text);
