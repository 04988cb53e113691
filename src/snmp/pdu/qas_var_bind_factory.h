// The factory of variable bindings.
#pragma once

#include "corvane/iqas_var_bind.h"

// A new empty variable binding; null and -3 when it cannot be made.
IQasVarBind* qas_create_var_bind(int* err);
