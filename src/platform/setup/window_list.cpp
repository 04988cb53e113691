#include "platform/winuser.h"

#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <mutex>

namespace {

struct WindowList {
  std::mutex lock;
  std::vector<std::u16string> titles;
  int lookups = 0;
};

WindowList& window_list() {
  static WindowList instance;
  return instance;
}

}  // namespace

HWND FindWindowW(LPCWSTR /*class_name*/, LPCWSTR window_name) {
  WindowList& w = window_list();
  std::lock_guard guard(w.lock);
  ++w.lookups;
  for (size_t i = 0; i < w.titles.size(); ++i) {
    if (window_name == nullptr || qarplat_iequal(w.titles[i], window_name)) {
      return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + 4 * i));
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

void qarplat_set_windows(std::vector<std::u16string> titles) {
  WindowList& w = window_list();
  std::lock_guard guard(w.lock);
  w.titles = std::move(titles);
}

int qarplat_window_lookups() {
  WindowList& w = window_list();
  std::lock_guard guard(w.lock);
  return w.lookups;
}

void qarplat_windows_reset() {
  WindowList& w = window_list();
  std::lock_guard guard(w.lock);
  w.titles.clear();
  w.lookups = 0;
}
