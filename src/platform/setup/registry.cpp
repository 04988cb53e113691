#include "platform/winreg.h"

#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct Value {
  DWORD type = REG_NONE;
  std::string data;  // stored verbatim, whatever the type says
};

// Names are keyed by their folded form: the registry ignores case.
struct Key {
  std::u16string path;  // folded, from HKLM, components joined by "\"
  std::map<std::u16string, std::unique_ptr<Key>> sub_keys;
  std::map<std::u16string, Value> values;
};

struct OpenKey {
  Key* key;
  REGSAM access;
};

struct Registry {
  std::mutex lock;
  Key root;
  std::set<OpenKey*> handles;
  std::vector<std::u16string> protected_paths;

  void reset() {
    for (OpenKey* handle : handles) delete handle;
    handles.clear();
    root.sub_keys.clear();
    root.values.clear();
    protected_paths.clear();
  }
  ~Registry() { reset(); }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::u16string folded(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) out.push_back(qarplat_upcase(c));
  return out;
}

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// The key a handle stands for; HKLM itself is always open with every right.
Key* key_of(Registry& r, HKEY handle, REGSAM* access) {
  if (handle == HKEY_LOCAL_MACHINE) {
    *access = ~REGSAM{0};
    return &r.root;
  }
  auto* open = reinterpret_cast<OpenKey*>(handle);
  if (r.handles.count(open) == 0) return nullptr;
  *access = open->access;
  return open->key;
}

bool is_protected(const Registry& r, const std::u16string& path) {
  for (const auto& p : r.protected_paths) {
    if (path == p ||
        (path.size() > p.size() && path.compare(0, p.size(), p) == 0 && path[p.size()] == u'\\')) {
      return true;
    }
  }
  return false;
}

// Walks (and with `create` makes) the sub-key path; null when a component is missing.
LSTATUS walk(Key* from, LPCWSTR sub_key, bool create, Key** found, bool* created) {
  Key* key = from;
  std::u16string text = qarplat_wide(sub_key);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      if (end == text.size()) break;
      return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
    }
    std::u16string name = folded(part);
    auto it = key->sub_keys.find(name);
    if (it == key->sub_keys.end()) {
      if (!create) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
      auto child = std::make_unique<Key>();
      child->path = key->path.empty() ? name : key->path + u"\\" + name;
      it = key->sub_keys.emplace(name, std::move(child)).first;
      if (created != nullptr) *created = true;
    }
    key = it->second.get();
  }
  *found = key;
  return ERROR_SUCCESS;
}

LSTATUS open_or_create(HKEY parent, LPCWSTR sub_key, REGSAM access, PHKEY result, bool create,
                       LPDWORD disposition) {
  if (result == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  REGSAM parent_access = 0;
  Key* from = key_of(r, parent, &parent_access);
  if (from == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  // Look first, so that a refused create leaves no key behind.
  Key* key = nullptr;
  LSTATUS status = walk(from, sub_key, false, &key, nullptr);
  if (status != ERROR_SUCCESS && !(create && status == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)))
    return status;
  std::u16string path = folded(qarplat_wide(sub_key));
  if (!from->path.empty()) path = from->path + u"\\" + path;
  bool wants_write = (access & kWriteRights) != 0 || key == nullptr;
  if (wants_write && is_protected(r, path)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  bool created = false;
  if (key == nullptr) {
    if ((parent_access & KEY_CREATE_SUB_KEY) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    status = walk(from, sub_key, true, &key, &created);
    if (status != ERROR_SUCCESS) return status;
  }
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  auto* open = new OpenKey{key, access};
  r.handles.insert(open);
  *result = reinterpret_cast<HKEY>(open);
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR sub_key, DWORD /*options*/, REGSAM access,
                      PHKEY result) {
  return open_or_create(parent, sub_key, access, result, false, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR sub_key, DWORD /*reserved*/, LPWSTR /*key_class*/,
                        DWORD /*options*/, REGSAM access, LPSECURITY_ATTRIBUTES /*security*/,
                        PHKEY result, LPDWORD disposition) {
  if (sub_key == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return open_or_create(parent, sub_key, access, result, true, disposition);
}

LSTATUS RegSetValueExW(HKEY handle, LPCWSTR value_name, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD size) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  REGSAM access = 0;
  Key* key = key_of(r, handle, &access);
  if (key == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((access & KEY_SET_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  if (data == nullptr && size != 0) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Value& value = key->values[folded(qarplat_wide(value_name))];
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data), size);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY handle, LPCWSTR value_name, LPDWORD /*reserved*/, LPDWORD type,
                         LPBYTE data, LPDWORD size) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  REGSAM access = 0;
  Key* key = key_of(r, handle, &access);
  if (key == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((access & KEY_QUERY_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  if (data != nullptr && size == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  auto it = key->values.find(folded(qarplat_wide(value_name)));
  if (it == key->values.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  const Value& value = it->second;
  if (type != nullptr) *type = value.type;
  auto length = static_cast<DWORD>(value.data.size());
  if (data != nullptr && *size < length) {
    *size = length;
    return static_cast<LSTATUS>(ERROR_MORE_DATA);
  }
  if (data != nullptr) value.data.copy(reinterpret_cast<char*>(data), length);
  if (size != nullptr) *size = length;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY handle, LPCWSTR value_name) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  REGSAM access = 0;
  Key* key = key_of(r, handle, &access);
  if (key == nullptr) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((access & KEY_SET_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  if (key->values.erase(folded(qarplat_wide(value_name))) == 0)
    return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  qarplat_log_event("delete " + qarplat_to_utf8(qarplat_wide(value_name)));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY handle) {
  if (handle == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto* open = reinterpret_cast<OpenKey*>(handle);
  if (r.handles.erase(open) == 0) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  delete open;
  return ERROR_SUCCESS;
}

void qarplat_registry_protect(LPCWSTR key_path) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.protected_paths.push_back(folded(qarplat_wide(key_path)));
}

void qarplat_registry_reset() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.reset();
}
