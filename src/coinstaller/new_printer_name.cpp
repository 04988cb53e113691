/*
 * Carries the added printer's name through one REG_SZ value under a key in HKEY_LOCAL_MACHINE.
 * StoreNewPrinterName writes it, ReadNewPrinterName reads it back into a fixed buffer, and
 * DeleteNewPrinterName removes it. The writer takes the key from the INF's RegDriverRootPath or
 * the default path, while the reader and the deleter take a key path from their caller. Each
 * function opens its key, makes one call and closes the key before returning.
 */
#include "coinstaller/new_printer_name.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/driver_inf.h"
#include "platform/strsafe.h"

int StoreNewPrinterName(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, LPCWSTR printer_name) {
  if (printer_name == nullptr) return 0;
  WCHAR key_path[kTextCapacity] = {};
  if (!GetInfRegDriverRootPath(device_info_set, device, key_path, kTextCapacity)) {
    StringCchCopyW(key_path, kTextCapacity, kDefaultDriverKeyPath);
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  // The size in bytes includes the NUL: "LP1" gives (3 + 1) * 2 = 8 bytes.
  const auto size = static_cast<DWORD>((lstrlenW(printer_name) + 1) * sizeof(WCHAR));
  LSTATUS status = RegSetValueExW(key, kNewPrinterValueName, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(printer_name), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

int ReadNewPrinterName(LPCWSTR key_path, WCHAR* name, DWORD size_bytes) {
  const DWORD capacity = size_bytes / sizeof(WCHAR);
  if (key_path == nullptr || name == nullptr || capacity == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = REG_NONE;
  // `got` goes in as the buffer's size in bytes and comes back as the number of bytes stored.
  DWORD got = capacity * sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(key, kNewPrinterValueName, nullptr, &type,
                                    reinterpret_cast<BYTE*>(name), &got);
  RegCloseKey(key);
  // The registry keeps whatever was written: the text may lack its NUL.
  const DWORD units = got / sizeof(WCHAR);
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    name[0] = 0;
  } else if (units == 0 || name[units - 1] != 0) {
    if (units < capacity) {
      name[units] = 0;
    } else {
      name[0] = 0;
    }
  }
  return 1;
}

int DeleteNewPrinterName(LPCWSTR key_path) {
  if (key_path == nullptr) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return 0;
  LSTATUS status = RegDeleteValueW(key, kNewPrinterValueName);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

int OpenHklmKey(LPCWSTR sub_key, REGSAM access, int create, HKEY* key) {
  if (sub_key == nullptr || key == nullptr) return 0;
  LSTATUS status = create == 0
                       ? RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub_key, 0, access, key)
                       : RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub_key, 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
  return status == ERROR_SUCCESS;
}
