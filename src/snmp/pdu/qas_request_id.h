// The process-wide request-id counter of the SNMPv1/v2c sessions.
#pragma once

#include <cstdint>

// The next request id: 0 first, wrapping after 2^32 requests. Safe on any thread.
int32_t qas_next_request_id();
