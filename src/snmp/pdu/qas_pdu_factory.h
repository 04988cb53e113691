// The factory of PDUs.
#pragma once

#include "corvane/iqas_pdu.h"

IQasPdu* qas_create_pdu(int* err);
