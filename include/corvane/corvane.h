// The exported interface of libcorvane: the two factories (qar_create_get_data,
// qas_create_pdu_list), the interfaces they hand out and the status codes they return
// (corvane/qar_status.h).
#pragma once

#include "corvane/address_type.h"
#include "corvane/corvane_export.h"
#include "corvane/iqar_byte_string.h"
#include "corvane/iqar_element_policy.h"
#include "corvane/iqar_get_data.h"
#include "corvane/iqar_ptr_list.h"
#include "corvane/iqas_oid.h"
#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_long.h"
#include "corvane/qar_status.h"
#include "corvane/qar_usm_params.h"
#include "corvane/qas_pdu_list.h"
