// The entry points of setvane: the co-installer that Windows device installation calls and the
// launch gate that rundll32 calls. They are the library's only exports, under plain C names.
#pragma once

// Windows headers only, so that the header stands alone: the SDK's on Windows, elsewhere the
// stand-in's Windows-named headers, which the build puts after the system's.
#include <windows.h>

#include <setupapi.h>

#ifdef _WIN32
#define SETVANE_EXPORT extern "C" __declspec(dllexport)
#else
#define SETVANE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Handles DIF_INSTALLDEVICE, DIF_NEWDEVICEWIZARD_FINISHINSTALL and DIF_FINISHINSTALL_ACTION; never
// reports an error of its own.
SETVANE_EXPORT DWORD WINAPI CoInstallerMain(DI_FUNCTION install_function, HDEVINFO device_info_set,
                                            PSP_DEVINFO_DATA device_info_data,
                                            PCOINSTALLER_CONTEXT_DATA context);

// Waits for pending device installations and the listed wizard windows, then starts `command_line`.
SETVANE_EXPORT void CALLBACK LaunchSetupW(HWND window, HINSTANCE instance, LPWSTR command_line,
                                          int show);
