// The variable-binding list interface (declared with the public interface) and its factories.
#pragma once

#include "corvane/iqas_var_bind_list.h"

IQasVarBindList* qas_create_var_bind_list(int* err);
int qas_create_var_bind_list(IQasVarBindList** out);
