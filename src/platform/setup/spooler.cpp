#include "platform/winspool.h"

#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"

#include <cstring>
#include <mutex>

namespace {

struct Spooler {
  std::mutex lock;
  std::vector<std::vector<std::u16string>> script;
  int calls = 0;
  DWORD fail_next = 0;
};

Spooler& spooler() {
  static Spooler instance;
  return instance;
}

constexpr DWORD kErrorInvalidLevel = 124;

// The strings of one record, in the order they are packed after the records.
struct PrinterStrings {
  std::u16string name;
  std::u16string port = u"USB001";
  std::u16string driver = u"Stand-in Printer Driver";
  std::u16string processor = u"winprint";
  std::u16string datatype = u"RAW";
};

size_t text_bytes(const std::u16string& text) { return (text.size() + 1) * sizeof(WCHAR); }

LPWSTR pack(BYTE** cursor, const std::u16string& text) {
  auto* out = reinterpret_cast<LPWSTR>(*cursor);
  std::memcpy(*cursor, text.c_str(), text_bytes(text));
  *cursor += text_bytes(text);
  return out;
}

}  // namespace

BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                   LPDWORD returned) {
  if (needed == nullptr || returned == nullptr || (buffer == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 2) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  if ((flags & PRINTER_ENUM_LOCAL) == 0 || name != nullptr) {
    SetLastError(ERROR_INVALID_NAME);  // only the local spooler is there
    return FALSE;
  }
  std::vector<std::u16string> names;
  {
    Spooler& s = spooler();
    std::lock_guard guard(s.lock);
    int call = s.calls++;
    if (s.fail_next != 0) {
      SetLastError(s.fail_next);
      s.fail_next = 0;
      return FALSE;
    }
    if (!s.script.empty()) names = s.script[std::min<size_t>(call, s.script.size() - 1)];
  }
  std::vector<PrinterStrings> printers;
  size_t required = names.size() * sizeof(PRINTER_INFO_2W);
  for (const auto& printer : names) {
    printers.push_back(PrinterStrings{printer});
    const PrinterStrings& p = printers.back();
    required += text_bytes(p.name) + text_bytes(p.port) + text_bytes(p.driver) +
                text_bytes(p.processor) + text_bytes(p.datatype);
  }
  *needed = static_cast<DWORD>(required);
  *returned = 0;
  if (size < required) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (required == 0) return TRUE;
  auto* records = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
  BYTE* cursor = buffer + printers.size() * sizeof(PRINTER_INFO_2W);
  for (size_t i = 0; i < printers.size(); ++i) {
    PRINTER_INFO_2W record{};
    record.pPrinterName = pack(&cursor, printers[i].name);
    record.pPortName = pack(&cursor, printers[i].port);
    record.pDriverName = pack(&cursor, printers[i].driver);
    record.pPrintProcessor = pack(&cursor, printers[i].processor);
    record.pDatatype = pack(&cursor, printers[i].datatype);
    record.Priority = 1;
    std::memcpy(&records[i], &record, sizeof(record));
  }
  *returned = static_cast<DWORD>(printers.size());
  return TRUE;
}

void qarplat_spooler_script(std::vector<std::vector<std::u16string>> lists) {
  Spooler& s = spooler();
  std::lock_guard guard(s.lock);
  s.script = std::move(lists);
}

void qarplat_spooler_fail_next(DWORD error) {
  Spooler& s = spooler();
  std::lock_guard guard(s.lock);
  s.fail_next = error;
}

int qarplat_spooler_calls() {
  Spooler& s = spooler();
  std::lock_guard guard(s.lock);
  return s.calls;
}

void qarplat_spooler_reset() {
  Spooler& s = spooler();
  std::lock_guard guard(s.lock);
  s.script.clear();
  s.calls = 0;
  s.fail_next = 0;
}
