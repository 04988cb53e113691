// The PDU interface (declared with the public interface) and its factory.
#pragma once

#include "corvane/iqas_pdu.h"

IQasPdu* qas_create_pdu(int* err);
