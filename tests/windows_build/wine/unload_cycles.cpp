// A plug-in host for the wine tests: eight rounds of LoadLibrary("corvane.dll"), an SNMPv1 and an
// SNMPv3 GET of sysLocation.0 on this thread (rounds 1 to 5) and on a thread that then ends, and
// FreeLibrary; each step bounded by a time-out. Prints one line per GET ("<round> <where> <case>
// <status> <value>") and per unload ("<round> unloaded", or what went wrong), then how many more
// handles of each type the process held after the last round than after the sixth.
//   unload_cycles <port>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <winternl.h>

#include "corvane/corvane.h"

namespace {

constexpr DWORD kStepMs = 30000;
using CreateGetData = IQarGetData* (*)(long* err);

struct Round {
  CreateGetData create;
  uint16_t port;
  int number;
  const char* where;
};

void get(const Round& round, const char* name, QarUsmParams* usm) {
  char text[kQarMaxStringLength + 1] = "";
  int status = -1;
  if (IQarGetData* data = round.create(nullptr)) {
    status =
        data->open("127.0.0.1", kAddressIPv4, round.port, usm != nullptr ? 2 : 1, usm, 2000, 1, 0);
    if (status == kOk) status = data->add_oid("1.3.6.1.2.1.1.6", true);
    if (status == kOk) status = data->get_string(text);
    data->release();
  }
  std::printf("%d %s %s %d %s\n", round.number, round.where, name, status, text);
  std::fflush(stdout);
}

DWORD WINAPI both_gets(void* argument) {
  const Round& round = *static_cast<const Round*>(argument);
  QarUsmParams usm = {"shaaes",      kAuthPriv,     kAuthSha, kPrivAes,
                      "authpass123", "privpass123", nullptr};
  get(round, "v1", nullptr);
  get(round, "shaaes", &usm);
  return 0;
}

// The process's open handles by type name. Wine's GetProcessHandleCount reports 0, so the handle
// table is probed.
std::map<std::wstring, int> open_handles() {
  using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kObjectTypeInformation = 2;
  auto query = reinterpret_cast<QueryObject>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  std::map<std::wstring, int> count;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    if (!GetHandleInformation(handle, &flags)) continue;
    alignas(8) unsigned char type[1024] = {};
    ULONG length = 0;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(type);
    if (query == nullptr ||
        query(handle, kObjectTypeInformation, type, sizeof type, &length) != 0 ||
        name->Buffer == nullptr) {
      ++count[L"?"];
    } else {
      ++count[std::wstring(name->Buffer, name->Length / sizeof(wchar_t))];
    }
  }
  return count;
}

DWORD WINAPI free_library(void* module) { return FreeLibrary(static_cast<HMODULE>(module)); }

// Runs `step` on a thread of its own and waits for it to end within the time-out.
bool bounded(LPTHREAD_START_ROUTINE step, void* argument) {
  HANDLE thread = CreateThread(nullptr, 0, step, argument, 0, nullptr);
  if (thread == nullptr) return false;
  const bool ended = WaitForSingleObject(thread, kStepMs) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return ended;
}

[[noreturn]] void give_up(int number, const char* what) {
  std::printf("%d %s\n", number, what);
  std::fflush(stdout);
  // A hung loader holds its lock: ending the process the ordinary way would wait for it too.
  TerminateProcess(GetCurrentProcess(), 1);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  // Rounds 6 to 8 call the library from other threads only: the thread run-time that the library
  // links keeps its state of a thread that called it until that thread ends, which the main
  // thread does not.
  std::map<std::wstring, int> after_sixth;
  for (int number = 1; number <= 8; ++number) {
    HMODULE module = LoadLibraryW(L"corvane.dll");
    if (module == nullptr) give_up(number, "LoadLibrary failed");
    auto create = reinterpret_cast<CreateGetData>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "_Z19qar_create_get_dataPl")));
    if (create == nullptr) give_up(number, "no qar_create_get_data");
    if (number <= 5) {
      Round main_thread{create, port, number, "main"};
      both_gets(&main_thread);
    }
    Round other_thread{create, port, number, "thread"};
    if (!bounded(&both_gets, &other_thread)) give_up(number, "the thread's GETs hung");
    if (!bounded(&free_library, module)) give_up(number, "FreeLibrary hung");
    std::printf("%d %s\n", number,
                GetModuleHandleW(L"corvane.dll") == nullptr ? "unloaded" : "still loaded");
    std::fflush(stdout);
    if (number == 6) after_sixth = open_handles();
  }
  std::printf("handles kept by rounds 7 and 8:");
  for (const auto& [type, count] : open_handles()) {
    if (count != after_sixth[type]) std::printf(" %ls %d", type.c_str(), count - after_sixth[type]);
  }
  std::printf("\n");
  return 0;
}
