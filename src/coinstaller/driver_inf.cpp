/*
 * Reads the device's selected driver through SetupAPI to get its INF path, then opens that INF and
 * reads field 1 of one key in its co-info section. GetInfCoInfoValue builds on
 * GetSelectedDriverInfPath, and GetInfRegDriverRootPath on GetInfCoInfoValue, so every lookup
 * starts from the same selected driver, and each clears its output first and leaves it empty on
 * failure.
 */
#include "coinstaller/driver_inf.h"

#include "coinstaller/coinstaller_text.h"
#include "platform/strsafe.h"

int GetSelectedDriverInfPath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* inf_path,
                             size_t capacity) {
  if (inf_path == nullptr || capacity == 0) return 0;
  inf_path[0] = 0;
  SP_DRVINFO_DATA_V2_W driver{};
  driver.cbSize = sizeof(driver);
  if (!SetupDiGetSelectedDriverW(device_info_set, device, &driver)) return 0;
  SP_DRVINFO_DETAIL_DATA_W detail{};
  detail.cbSize = sizeof(detail);
  // The hardware ids may not fit; the fixed part, which holds the INF's name, is filled anyway.
  if (!SetupDiGetDriverInfoDetailW(device_info_set, device, &driver, &detail, sizeof(detail),
                                   nullptr) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return 0;
  }
  if (detail.InfFileName[0] == 0 ||
      FAILED(StringCchCopyW(inf_path, capacity, detail.InfFileName))) {
    inf_path[0] = 0;
    return 0;
  }
  return 1;
}

int GetInfCoInfoValue(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, LPCWSTR key, WCHAR* buffer,
                      size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = 0;
  WCHAR inf_path[kTextCapacity] = {};
  if (!GetSelectedDriverInfPath(device_info_set, device, inf_path, kTextCapacity)) return 0;
  HINF inf = SetupOpenInfFileW(inf_path, nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  INFCONTEXT line{};
  DWORD required = 0;
  // The chain stops at the first failing call; `required` counts the NUL, so a field of zero
  // characters gives 1 and is rejected like a missing line.
  int ok = SetupFindFirstLineW(inf, kCoInfoSection, key, &line) &&
           SetupGetStringFieldW(&line, 1, buffer, static_cast<DWORD>(capacity), &required) &&
           required > 1;
  // Closed before the result is checked, so the handle is released on success and failure alike.
  SetupCloseInfFile(inf);
  if (!ok) buffer[0] = 0;
  return ok;
}

int GetInfRegDriverRootPath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* buffer,
                            size_t capacity) {
  return GetInfCoInfoValue(device_info_set, device, TEXT("RegDriverRootPath"), buffer, capacity);
}
