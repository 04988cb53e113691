// A clean set of installation services per test: an empty registry and spooler, and a private
// folder that holds the Windows drive (C:\ is <root>/C).
#pragma once

#include "platform/kernel_object.h"
#include "platform/setup/install_services.h"
#include "platform/winreg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// The section that SetupOpenInfFileW needs to open an INF as INF_STYLE_WIN4.
inline constexpr char kInfVersion[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";

std::string Utf8(const std::u16string& text);
std::u16string Wide(const std::string& text);

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host file behind a Windows path such as "C:\\Pkg\\setup.ini", written as given (8-bit).
  std::filesystem::path HostPath(const std::string& windows_path) const;
  void WriteFile(const std::string& windows_path, const std::string& content) const;
  // UTF-16LE with a byte-order mark.
  void WriteUtf16File(const std::string& windows_path, const std::u16string& content) const;
  void MakeExecutable(const std::string& windows_path, const std::string& script) const;

  // A device whose selected driver comes from `inf_path`.
  HDEVINFO AddDevice(const std::u16string& inf_path, SP_DEVINFO_DATA* data,
                     QarPlatDevice device = {});

  // The printers before and after an install step, as the spooler answers the calls of a
  // snapshot (size and fill call, or one call when there is none) and of the detection after it.
  static void ScriptPrinters(const std::vector<std::u16string>& before,
                             const std::vector<std::u16string>& after);

  // The value under HKLM, with its type, or nothing.
  static std::optional<std::u16string> ReadRegistryText(const std::u16string& key,
                                                        const std::u16string& value,
                                                        DWORD* type = nullptr,
                                                        DWORD* size = nullptr);
  static void WriteRegistry(const std::u16string& key, const std::u16string& value, DWORD type,
                            const void* data, DWORD size);

  std::filesystem::path root_;
};
