// The exported interface of libcorvane: the two factories and the interfaces they hand out.
// Status codes: 0 success; -1 failed, -2 bad argument, -3 no memory, -7 no such data,
// -203 time-out, -204 no response, -210..-212 too big / cannot split, -214 SNMPv3 security failure
// (wrong pass phrase, unknown user), -250 undecodable reply.
#pragma once

#include "corvane/address_type.h"
#include "corvane/iqar_byte_string.h"
#include "corvane/iqar_get_data.h"
#include "corvane/iqar_ptr_list.h"
#include "corvane/iqas_oid.h"
#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_long.h"
#include "corvane/qar_usm_params.h"

// A new data-access object; *err (may be null) receives 0, or -3 with a null result.
IQarGetData* qar_create_get_data(QarLong* err);
// A new empty PDU list for IQarGetData::walk; *err as above.
IQarPtrList<IQasPdu>* qas_create_pdu_list(QarLong* err);
