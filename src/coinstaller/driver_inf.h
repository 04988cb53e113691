// What the co-installer reads about the device's selected driver and from its INF.
#pragma once

#include "platform/setupapi.h"

#include <cstddef>

// The selected driver's INF path into `inf_path` (capacity in characters); 1 or 0.
int GetSelectedDriverInfPath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* inf_path,
                             size_t capacity);

// Field 1 of `key` in the INF's "QvCoInfo" section, when it is not empty and fits; 1 or 0.
int GetInfCoInfoValue(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, LPCWSTR key, WCHAR* buffer,
                      size_t capacity);

// The registry key of the printer hand-off named by the INF ("RegDriverRootPath"); 1 or 0.
int GetInfRegDriverRootPath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* buffer,
                            size_t capacity);
