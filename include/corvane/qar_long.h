// The 32-bit signed LONG of the library's Windows interface (`long` there, `int32_t` elsewhere).
#pragma once

#include <cstdint>

#if defined(_WIN32)
typedef long QarLong;
#else
typedef int32_t QarLong;
#endif
