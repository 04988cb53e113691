#include "platform/setupapi.h"

#include "platform/module_table.h"
#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A device information set: its one device and its own install parameters.
struct DeviceSet {
  QarPlatDevice device;
  SP_DEVINSTALL_PARAMS_W params{};
};

struct Devices {
  std::mutex lock;
  std::map<HDEVINFO, std::unique_ptr<DeviceSet>> sets;
  std::deque<DWORD> pending_results;
};

Devices& devices() {
  static Devices instance;
  return instance;
}

// The set a handle names, and the device that `data` names in it (null when `data` is null: the
// call is about the set itself). False, with the last error set, when the arguments name neither.
bool find_target(Devices& d, HDEVINFO handle, PSP_DEVINFO_DATA data, DeviceSet** set,
                 QarPlatDevice** device) {
  auto it = d.sets.find(handle);
  if (it == d.sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (data != nullptr && data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return false;
  }
  *set = it->second.get();
  *device = data == nullptr ? nullptr : &it->second->device;
  return true;
}

bool is_driver_data_size(DWORD size) {
  return size == sizeof(SP_DRVINFO_DATA_V1_W) || size == sizeof(SP_DRVINFO_DATA_V2_W);
}

void copy_text(WCHAR* dest, size_t capacity, const std::u16string& text) {
  size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(dest, text.data(), n * sizeof(WCHAR));
  dest[n] = 0;
}

DWORD WINAPI wait_no_pending_install_events(DWORD timeout) {
  qarplat_log_event("pending-installs " + std::to_string(timeout));
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  if (d.pending_results.empty()) return WAIT_OBJECT_0;
  DWORD result = d.pending_results.front();
  d.pending_results.pop_front();
  return result;
}

const bool g_registered = qarplat_register_module(
    "setupapi.dll",
    {{"CMP_WaitNoPendingInstallEvents", qarplat_proc(&wait_no_pending_install_events)}});

}  // namespace

BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  DeviceSet* target = nullptr;
  QarPlatDevice* dev = nullptr;
  if (!find_target(d, set, device, &target, &dev)) return FALSE;
  if (driver == nullptr || !is_driver_data_size(driver->cbSize)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (dev == nullptr || !dev->driver_selected) {
    SetLastError(ERROR_NO_DRIVER_SELECTED);
    return FALSE;
  }
  // Members of the first version only: a version-1 record ends after ProviderName.
  driver->DriverType = 2;  // SPDIT_COMPATDRIVER
  copy_text(driver->Description, LINE_LEN, u"Varneth PCL6 Printer");
  copy_text(driver->MfgName, LINE_LEN, u"Varneth");
  copy_text(driver->ProviderName, LINE_LEN, u"Varneth");
  return TRUE;
}

BOOL SetupDiGetDriverInfoDetailW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                 PSP_DRVINFO_DETAIL_DATA_W detail, DWORD detail_size,
                                 PDWORD required_size) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  DeviceSet* target = nullptr;
  QarPlatDevice* dev = nullptr;
  if (!find_target(d, set, device, &target, &dev)) return FALSE;
  // The driver must be one of the device's list, or of the set's class list, which is empty here.
  if (driver == nullptr || !is_driver_data_size(driver->cbSize) || dev == nullptr ||
      !dev->driver_selected) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dev->detail_error != 0) {
    SetLastError(dev->detail_error);
    return FALSE;
  }
  size_t id_units = 1;  // the list's closing NUL
  for (const auto& id : dev->hardware_ids) id_units += id.size() + 1;
  const size_t fixed = offsetof(SP_DRVINFO_DETAIL_DATA_W, HardwareID);
  const auto required = static_cast<DWORD>(
      std::max(fixed + id_units * sizeof(WCHAR), sizeof(SP_DRVINFO_DETAIL_DATA_W)));
  if (required_size != nullptr) *required_size = required;
  if (detail == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DRVINFO_DETAIL_DATA_W) ||
      detail_size < sizeof(SP_DRVINFO_DETAIL_DATA_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  copy_text(detail->SectionName, LINE_LEN, u"VarnethPCL6.Install");
  copy_text(detail->InfFileName, MAX_PATH, dev->inf_path);
  copy_text(detail->DrvDescription, LINE_LEN, u"Varneth PCL6 Printer");
  detail->CompatIDsOffset = 0;
  detail->CompatIDsLength = 0;
  if (detail_size < required) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  WCHAR* ids = detail->HardwareID;
  for (const auto& id : dev->hardware_ids) {
    std::memcpy(ids, id.c_str(), (id.size() + 1) * sizeof(WCHAR));
    ids += id.size() + 1;
  }
  *ids = 0;
  return TRUE;
}

BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device,
                                    PSP_DEVINSTALL_PARAMS_W params) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  DeviceSet* target = nullptr;
  QarPlatDevice* dev = nullptr;
  if (!find_target(d, set, device, &target, &dev)) return FALSE;
  if (params == nullptr || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (target->device.params_error != 0) {
    SetLastError(target->device.params_error);
    return FALSE;
  }
  *params = dev != nullptr ? dev->params : target->params;
  params->cbSize = sizeof(SP_DEVINSTALL_PARAMS_W);
  return TRUE;
}

BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device,
                                    PSP_DEVINSTALL_PARAMS_W params) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  DeviceSet* target = nullptr;
  QarPlatDevice* dev = nullptr;
  if (!find_target(d, set, device, &target, &dev)) return FALSE;
  if (params == nullptr || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  (dev != nullptr ? dev->params : target->params) = *params;
  return TRUE;
}

HDEVINFO qarplat_setup_add_device(const QarPlatDevice& device, SP_DEVINFO_DATA* data) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  auto record = std::make_unique<DeviceSet>();
  record->device = device;
  record->device.params.cbSize = sizeof(SP_DEVINSTALL_PARAMS_W);
  record->params.cbSize = sizeof(SP_DEVINSTALL_PARAMS_W);
  HDEVINFO set = record.get();
  d.sets.emplace(set, std::move(record));
  if (data != nullptr) {
    *data = SP_DEVINFO_DATA{};
    data->cbSize = sizeof(SP_DEVINFO_DATA);
    data->DevInst = static_cast<DWORD>(d.sets.size());
  }
  return set;
}

const QarPlatDevice* qarplat_setup_device(HDEVINFO set) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  auto it = d.sets.find(set);
  return it == d.sets.end() ? nullptr : &it->second->device;
}

void qarplat_pending_installs_script(std::vector<DWORD> results) {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  d.pending_results.assign(results.begin(), results.end());
}

void qarplat_devices_reset() {
  Devices& d = devices();
  std::lock_guard guard(d.lock);
  d.sets.clear();
  d.pending_results.clear();
  (void)g_registered;
}
