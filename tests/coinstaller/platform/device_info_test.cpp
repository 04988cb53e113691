#include "coinstaller/install_fixture.h"

#include <cstring>
#include <functional>

namespace {

class DeviceInfo : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    QarPlatDevice config;
    config.hardware_ids.clear();  // so that the fixed detail record holds the whole detail
    set_ = AddDevice(u"C:\\Drv\\prn.inf", &device_, config);
  }

  static SP_DEVINSTALL_PARAMS_W Params() {
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof(params);
    return params;
  }
  static SP_DRVINFO_DATA_V2_W Driver(DWORD size = sizeof(SP_DRVINFO_DATA_V2_W)) {
    SP_DRVINFO_DATA_V2_W driver{};
    driver.cbSize = size;
    return driver;
  }

  HDEVINFO set_ = nullptr;
  SP_DEVINFO_DATA device_{};
};

struct Call {
  const char* name;
  std::function<BOOL()> call;
  DWORD error;  // 0: succeeds
};

void Expect(const Call& c) {
  SetLastError(0);
  BOOL ok = c.call();
  if (c.error == 0) {
    EXPECT_TRUE(ok) << c.name << ": " << GetLastError();
  } else {
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

// Without a device the calls are about the set itself: its own install parameters and its class
// driver list, which has no selected driver.
TEST_F(DeviceInfo, ANullDeviceNamesTheSet) {
  SP_DEVINSTALL_PARAMS_W set_params = Params();
  set_params.FlagsEx = DI_FLAGSEX_FINISHINSTALL_ACTION;
  SP_DEVINSTALL_PARAMS_W read = Params();
  SP_DRVINFO_DATA_V2_W driver = Driver();
  SP_DRVINFO_DETAIL_DATA_W detail{};
  detail.cbSize = sizeof(detail);
  SP_DEVINFO_DATA bad_device = device_;
  bad_device.cbSize = 4;
  const Call calls[] = {
      {"set the set's parameters",
       [&] { return SetupDiSetDeviceInstallParamsW(set_, nullptr, &set_params); }, 0},
      {"read them back", [&] { return SetupDiGetDeviceInstallParamsW(set_, nullptr, &read); }, 0},
      {"selected class driver", [&] { return SetupDiGetSelectedDriverW(set_, nullptr, &driver); },
       ERROR_NO_DRIVER_SELECTED},
      {"class driver detail",
       [&] {
         return SetupDiGetDriverInfoDetailW(set_, nullptr, &driver, &detail, sizeof(detail),
                                            nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"no set", [&] { return SetupDiGetDeviceInstallParamsW(&read, nullptr, &read); },
       ERROR_INVALID_HANDLE},
      {"a device record of another size",
       [&] { return SetupDiGetDeviceInstallParamsW(set_, &bad_device, &read); },
       ERROR_INVALID_USER_BUFFER},
  };
  for (const Call& c : calls) Expect(c);
  EXPECT_EQ(read.FlagsEx, DI_FLAGSEX_FINISHINSTALL_ACTION);

  SP_DEVINSTALL_PARAMS_W device_params = Params();
  ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(set_, &device_, &device_params));
  EXPECT_EQ(device_params.FlagsEx, 0u) << "the device keeps its own parameters";
  ASSERT_TRUE(SetupDiGetSelectedDriverW(set_, &device_, &driver));
}

// Callers built for the first version of the driver record pass its smaller size; the calls fill
// in only what that version has.
TEST_F(DeviceInfo, DriverRecordsOfBothVersionsAreAccepted) {
  SP_DRVINFO_DATA_V2_W driver = Driver(sizeof(SP_DRVINFO_DATA_V1_W));
  std::memset(&driver.DriverDate, 0xAB, sizeof(driver.DriverDate) + sizeof(driver.DriverVersion));
  SP_DRVINFO_DATA_V2_W odd = Driver(sizeof(SP_DRVINFO_DATA_V1_W) + 8);
  SP_DRVINFO_DETAIL_DATA_W detail{};
  detail.cbSize = sizeof(detail);
  auto detail_of = [&](SP_DRVINFO_DATA_V2_W* record) {
    return SetupDiGetDriverInfoDetailW(set_, &device_, record, &detail, sizeof(detail), nullptr);
  };
  const Call calls[] = {
      {"selected driver, version 1",
       [&] { return SetupDiGetSelectedDriverW(set_, &device_, &driver); }, 0},
      {"its detail", [&] { return detail_of(&driver); }, 0},
      {"selected driver, another size",
       [&] { return SetupDiGetSelectedDriverW(set_, &device_, &odd); }, ERROR_INVALID_USER_BUFFER},
      {"detail of a driver record of another size", [&] { return detail_of(&odd); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Call& c : calls) Expect(c);
  EXPECT_EQ(std::u16string(driver.Description), u"Varneth PCL6 Printer");
  EXPECT_EQ(std::u16string(detail.InfFileName), u"C:\\Drv\\prn.inf");
  const auto* tail = reinterpret_cast<const unsigned char*>(&driver.DriverDate);
  for (size_t i = 0; i < sizeof(driver.DriverDate) + sizeof(driver.DriverVersion); ++i)
    ASSERT_EQ(tail[i], 0xAB) << "written beyond the version-1 record at byte " << i;
}

}  // namespace
