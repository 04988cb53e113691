// A driver package on drive C: the INF and its INI in C:\Pkg\Drv\x64, the installer in
// C:\Pkg\Setup.
#pragma once

#include "coinstaller/install_fixture.h"

class PackageFixture : public InstallFixture {
 public:
  static constexpr const char16_t* kInf = u"C:\\Pkg\\Drv\\x64\\prn.inf";
  static constexpr const char16_t* kHandOffKey = u"SOFTWARE\\Varneth\\Test";
  static constexpr const char16_t* kInstaller = u"C:\\Pkg\\Setup\\setup.exe";

  void SetUp() override {
    InstallFixture::SetUp();
    WriteInf(
        "[QvCoInfo]\r\nRegDriverRootPath=SOFTWARE\\Varneth\\Test\r\nOriginalInfSourcePath=C:\\Pkg\\Drv\\x64\r\n");
    WriteIni("[Installer]\r\nPath=..\\..\\Setup\\setup.exe\r\n");
    set_ = AddDevice(kInf, &device_);
  }

  using InstallFixture::HostPath;
  using InstallFixture::WriteFile;

  // The given sections after the [Version] section.
  void WriteInf(const std::string& text) {
    WriteFile("C:\\Pkg\\Drv\\x64\\prn.inf", kInfVersion + text);
  }
  void WriteIni(const std::string& text) { WriteFile("C:\\Pkg\\Drv\\x64\\prn.ini", text); }
  void StoreName(const std::u16string& name, const std::u16string& key = kHandOffKey) {
    WriteRegistry(key, u"NEWPrinterName", REG_SZ, name.c_str(),
                  static_cast<DWORD>((name.size() + 1) * 2));
  }

  // Launch events only, without the waits and deletes.
  static std::vector<std::string> Launches() {
    std::vector<std::string> launches;
    for (const auto& event : qarplat_events()) {
      if (event.rfind("launch ", 0) == 0) launches.push_back(event.substr(7));
    }
    return launches;
  }

  HDEVINFO set_ = nullptr;
  SP_DEVINFO_DATA device_{};
};
