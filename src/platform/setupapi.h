// SetupAPI as a co-installer sees it: the calling convention, device records with their selected
// driver and install parameters, and INF reading.
#pragma once

#include "platform/winbase.h"

#ifdef _WIN32
#include <setupapi.h>
// SDKs before Windows 8 (and mingw-w64's headers) lack the finish-install action codes.
#ifndef DIF_FINISHINSTALL_ACTION
#define DIF_FINISHINSTALL_ACTION 0x0000002A
#endif
#ifndef DI_FLAGSEX_FINISHINSTALL_ACTION
#define DI_FLAGSEX_FINISHINSTALL_ACTION 0x00000008L
#endif
#else

using DI_FUNCTION = UINT;
inline constexpr DI_FUNCTION DIF_INSTALLDEVICE = 0x02;
inline constexpr DI_FUNCTION DIF_NEWDEVICEWIZARD_FINISHINSTALL = 0x1E;
inline constexpr DI_FUNCTION DIF_FINISHINSTALL_ACTION = 0x2A;

inline constexpr DWORD ERROR_WRONG_INF_STYLE = 0xE0000100u;
inline constexpr DWORD ERROR_SECTION_NOT_FOUND = 0xE0000101u;
inline constexpr DWORD ERROR_LINE_NOT_FOUND = 0xE0000102u;
inline constexpr DWORD ERROR_NO_DRIVER_SELECTED = 0xE0000203u;
inline constexpr DWORD ERROR_DI_POSTPROCESSING_REQUIRED = 0xE0000226u;
inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

inline constexpr DWORD DI_FLAGSEX_FINISHINSTALL_ACTION = 0x8;
inline constexpr DWORD INF_STYLE_WIN4 = 0x2;
inline constexpr DWORD LINE_LEN = 256;

using HDEVINFO = void*;
using HINF = void*;
using HSPFILEQ = void*;
using PSP_FILE_CALLBACK_W = UINT (*)(PVOID context, UINT notification, UINT_PTR param1,
                                     UINT_PTR param2);

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVINSTALL_PARAMS_W {
  DWORD cbSize;
  DWORD Flags;
  DWORD FlagsEx;
  HWND hwndParent;
  PSP_FILE_CALLBACK_W InstallMsgHandler;
  PVOID InstallMsgHandlerContext;
  HSPFILEQ FileQueue;
  ULONG_PTR ClassInstallReserved;
  DWORD Reserved;
  WCHAR DriverPath[MAX_PATH];
};
using PSP_DEVINSTALL_PARAMS_W = SP_DEVINSTALL_PARAMS_W*;
static_assert(sizeof(SP_DEVINSTALL_PARAMS_W) == 584, "the 64-bit Windows layout");

// The record of callers built for Windows before 2000; functions take either version, named by
// cbSize.
struct SP_DRVINFO_DATA_V1_W {
  DWORD cbSize;
  DWORD DriverType;
  ULONG_PTR Reserved;
  WCHAR Description[LINE_LEN];
  WCHAR MfgName[LINE_LEN];
  WCHAR ProviderName[LINE_LEN];
};
static_assert(sizeof(SP_DRVINFO_DATA_V1_W) == 1552, "the 64-bit Windows layout");

struct SP_DRVINFO_DATA_V2_W {
  DWORD cbSize;
  DWORD DriverType;
  ULONG_PTR Reserved;
  WCHAR Description[LINE_LEN];
  WCHAR MfgName[LINE_LEN];
  WCHAR ProviderName[LINE_LEN];
  FILETIME DriverDate;
  ULONGLONG DriverVersion;
};
using SP_DRVINFO_DATA_W = SP_DRVINFO_DATA_V2_W;
using PSP_DRVINFO_DATA_W = SP_DRVINFO_DATA_V2_W*;
static_assert(sizeof(SP_DRVINFO_DATA_V2_W) == 1568, "the 64-bit Windows layout");

// A fixed part followed by the hardware ids as a list of NUL-terminated texts.
struct SP_DRVINFO_DETAIL_DATA_W {
  DWORD cbSize;
  FILETIME InfDate;
  DWORD CompatIDsOffset;
  DWORD CompatIDsLength;
  ULONG_PTR Reserved;
  WCHAR SectionName[LINE_LEN];
  WCHAR InfFileName[MAX_PATH];
  WCHAR DrvDescription[LINE_LEN];
  WCHAR HardwareID[1];
};
using PSP_DRVINFO_DETAIL_DATA_W = SP_DRVINFO_DETAIL_DATA_W*;
static_assert(sizeof(SP_DRVINFO_DETAIL_DATA_W) == 1584, "the 64-bit Windows layout");

struct COINSTALLER_CONTEXT_DATA {
  BOOL PostProcessing;
  DWORD InstallResult;
  PVOID PrivateData;
};
using PCOINSTALLER_CONTEXT_DATA = COINSTALLER_CONTEXT_DATA*;

struct INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
};
using PINFCONTEXT = INFCONTEXT*;

// A null `device` names the set itself: its own install parameters and its class driver list, of
// which the stand-in builds none.
BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver);
// A buffer too small for the hardware ids gives ERROR_INSUFFICIENT_BUFFER with the fixed part
// filled.
BOOL SetupDiGetDriverInfoDetailW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                 PSP_DRVINFO_DETAIL_DATA_W detail, DWORD detail_size,
                                 PDWORD required_size);
BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device,
                                    PSP_DEVINSTALL_PARAMS_W params);
BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device,
                                    PSP_DEVINSTALL_PARAMS_W params);

// INF_STYLE_WIN4 only: a file whose [Version] section lacks the signature "$Windows NT$",
// "$Windows 95$" or "$Chicago$" gives ERROR_WRONG_INF_STYLE.
HINF SetupOpenInfFileW(LPCWSTR file_name, LPCWSTR inf_class, DWORD inf_style, UINT* error_line);
BOOL SetupFindFirstLineW(HINF inf, LPCWSTR section, LPCWSTR key, PINFCONTEXT context);
// Field 0 is the key; `required_size` counts the NUL.
BOOL SetupGetStringFieldW(PINFCONTEXT context, DWORD field_index, LPWSTR buffer, DWORD size,
                          PDWORD required_size);
void SetupCloseInfFile(HINF inf);

#endif  // _WIN32
