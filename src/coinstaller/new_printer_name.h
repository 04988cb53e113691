// The hand-off of the added printer's name between the install step and the finish-install
// action: the value "NEWPrinterName" under HKEY_LOCAL_MACHINE.
#pragma once

#include "platform/setupapi.h"
#include "platform/winreg.h"

// Writes the name under the INF's key, or the default key; 1 when the value was written.
int StoreNewPrinterName(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, LPCWSTR printer_name);
// 1 when the key opened; `name` then holds the stored name, always terminated, and is empty when
// the value is missing, not REG_SZ or does not fit `size_bytes`.
int ReadNewPrinterName(LPCWSTR key_path, WCHAR* name, DWORD size_bytes);
// 1 when the value was deleted.
int DeleteNewPrinterName(LPCWSTR key_path);
// RegOpenKeyExW (create 0) or RegCreateKeyExW on HKEY_LOCAL_MACHINE; 1 or 0.
int OpenHklmKey(LPCWSTR sub_key, REGSAM access, int create, HKEY* key);
