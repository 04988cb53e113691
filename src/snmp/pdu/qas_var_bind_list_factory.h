// The factories of variable-binding lists.
#pragma once

#include "corvane/iqas_var_bind_list.h"

IQasVarBindList* qas_create_var_bind_list(int* err);
int qas_create_var_bind_list(IQasVarBindList** out);
