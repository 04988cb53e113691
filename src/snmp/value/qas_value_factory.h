// Factories of the values: each returns the new value's IQasValue, or null with the status in
// *err (err may be null); on success *err is 0.
#pragma once

#include "corvane/iqas_value.h"

// A value of the tag as made: zero, empty, or the exception tag. Tag outside QasValueTag: -2.
IQasValue* qas_create_value(int tag, int* err);
// qas_create_value, then set_int32 (-5 for every tag but INTEGER).
IQasValue* qas_create_int_value(int32_t value, int tag, int* err);
// qas_create_value, then set_uint32.
IQasValue* qas_create_uint_value(uint32_t value, int tag, int* err);
// qas_create_value, then set_string and is_valid. Null text: -2 before anything is made.
IQasValue* qas_create_value_from_string(const char* text, int tag, int* err);
IQasValue* qas_create_counter64(uint32_t high, uint32_t low, int* err);
