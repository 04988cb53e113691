// The list a walk fills with the PDUs it receives.
#pragma once

#include "corvane/corvane_export.h"
#include "corvane/iqar_ptr_list.h"
#include "corvane/iqas_pdu.h"
#include "corvane/qar_long.h"

// A new empty PDU list for IQarGetData::walk; *err (may be null) receives 0, or -3 with a null
// result. The list releases every PDU it holds when released.
CORVANE_EXPORT IQarPtrList<IQasPdu>* qas_create_pdu_list(QarLong* err);
