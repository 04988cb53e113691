#include "platform/setupapi.h"

#include "platform/setup/install_services.h"
#include "platform/setup/wide_text.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

struct InfLine {
  bool has_key = false;
  std::u16string key;
  std::vector<std::u16string> fields;  // raw: quotes and %strings% still in place
};

struct InfSection {
  std::u16string name;
  std::vector<InfLine> lines;
};

struct InfFile {
  std::vector<InfSection> sections;

  const InfSection* section(std::u16string_view name) const {
    for (const auto& s : sections) {
      if (qarplat_iequal(s.name, name)) return &s;
    }
    return nullptr;
  }
};

struct OpenInfs {
  std::mutex lock;
  std::set<InfFile*> live;
};

OpenInfs& open_infs() {
  static OpenInfs instance;
  return instance;
}

// Splits at commas (or at the first '=') outside double quotes.
std::vector<std::u16string> split_outside_quotes(std::u16string_view text, char16_t separator,
                                                 bool first_only) {
  std::vector<std::u16string> parts;
  std::u16string current;
  bool quoted = false;
  bool split_done = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (c == separator && !quoted && !split_done) {
      parts.push_back(current);
      current.clear();
      if (first_only) split_done = true;
      continue;
    }
    current.push_back(c);
  }
  parts.push_back(current);
  return parts;
}

// Strips the comment, which starts at a ';' outside quotes.
std::u16string_view strip_comment(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u';' && !quoted) return line.substr(0, i);
  }
  return line;
}

InfFile parse(const std::u16string& text) {
  InfFile inf;
  InfSection* section = nullptr;
  std::u16string pending;  // a line continued with a trailing backslash
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view raw(text.data() + start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == u'\r') raw.remove_suffix(1);
    std::u16string_view line = qarplat_trim(strip_comment(raw));
    if (!line.empty() && line.back() == u'\\') {
      pending += std::u16string(line.substr(0, line.size() - 1));
      continue;
    }
    std::u16string whole = pending + std::u16string(line);
    pending.clear();
    std::u16string_view body = qarplat_trim(whole);
    if (body.empty()) continue;
    if (body.front() == u'[') {
      size_t close = body.find(u']');
      std::u16string name(qarplat_trim(
          body.substr(1, close == std::u16string_view::npos ? body.size() - 1 : close - 1)));
      section = nullptr;
      for (auto& s : inf.sections) {
        if (qarplat_iequal(s.name, name)) section = &s;  // repeated sections merge
      }
      if (section == nullptr) {
        inf.sections.push_back(InfSection{name, {}});
        section = &inf.sections.back();
      }
      continue;
    }
    if (section == nullptr) continue;
    InfLine entry;
    std::vector<std::u16string> key_and_rest = split_outside_quotes(body, u'=', true);
    std::u16string_view fields = body;
    if (key_and_rest.size() == 2) {
      entry.has_key = true;
      entry.key = std::u16string(qarplat_trim(key_and_rest[0]));
      fields = key_and_rest[1];
      for (auto& field : split_outside_quotes(fields, u',', false))
        entry.fields.emplace_back(qarplat_trim(field));
    } else {
      for (auto& field : split_outside_quotes(body, u',', false))
        entry.fields.emplace_back(qarplat_trim(field));
    }
    section->lines.push_back(std::move(entry));
  }
  return inf;
}

// Removes quotes ("" inside quotes is one quote) and replaces %name% from [Strings].
std::u16string resolve(const InfFile& inf, const std::u16string& raw) {
  std::u16string unquoted;
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == u'"') {
      if (quoted && i + 1 < raw.size() && raw[i + 1] == u'"') {
        unquoted.push_back(u'"');
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    unquoted.push_back(raw[i]);
  }
  std::u16string out;
  for (size_t i = 0; i < unquoted.size(); ++i) {
    size_t close = unquoted[i] == u'%' ? unquoted.find(u'%', i + 1) : std::u16string::npos;
    if (close == std::u16string::npos) {
      out.push_back(unquoted[i]);
      continue;
    }
    std::u16string name = unquoted.substr(i + 1, close - i - 1);
    bool found = name.empty();
    std::u16string value = found ? u"%" : u"";
    if (const InfSection* strings = inf.section(u"Strings"); strings != nullptr && !found) {
      for (const auto& line : strings->lines) {
        if (line.has_key && qarplat_iequal(line.key, name)) {
          std::u16string joined;
          for (size_t f = 0; f < line.fields.size(); ++f)
            joined += (f ? u"," : u"") + line.fields[f];
          value = resolve(InfFile{}, joined);  // strings are not substituted again
          found = true;
          break;
        }
      }
    }
    out += found ? value : unquoted.substr(i, close - i + 1);
    i = close;
  }
  return out;
}

// A Windows 4 style INF names its style in [Version]: Signature="$Windows NT$" or an older name.
bool has_win4_signature(const InfFile& inf) {
  const InfSection* version = inf.section(u"Version");
  if (version == nullptr) return false;
  for (const auto& line : version->lines) {
    if (!line.has_key || line.fields.empty() ||
        !qarplat_iequal(resolve(inf, line.key), u"Signature"))
      continue;
    std::u16string signature = resolve(inf, line.fields[0]);
    return qarplat_iequal(signature, u"$Windows NT$") ||
           qarplat_iequal(signature, u"$Windows 95$") || qarplat_iequal(signature, u"$Chicago$");
  }
  return false;
}

InfFile* inf_of(HINF handle) {
  auto* inf = static_cast<InfFile*>(handle);
  OpenInfs& open = open_infs();
  std::lock_guard guard(open.lock);
  return open.live.count(inf) != 0 ? inf : nullptr;
}

}  // namespace

HINF SetupOpenInfFileW(LPCWSTR file_name, LPCWSTR /*inf_class*/, DWORD inf_style,
                       UINT* error_line) {
  if (error_line != nullptr) *error_line = 0;
  if (file_name == nullptr || (inf_style & INF_STYLE_WIN4) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string bytes;
  std::string host_path = qarplat_map_path(file_name);
  if (!qarplat_read_file(host_path, &bytes)) {
    SetLastError(qarplat_not_found_error(host_path));
    return INVALID_HANDLE_VALUE;
  }
  auto* inf = new InfFile(parse(qarplat_decode_text(bytes)));
  if (!has_win4_signature(*inf)) {
    delete inf;
    SetLastError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  OpenInfs& open = open_infs();
  std::lock_guard guard(open.lock);
  open.live.insert(inf);
  return inf;
}

BOOL SetupFindFirstLineW(HINF handle, LPCWSTR section_name, LPCWSTR key, PINFCONTEXT context) {
  InfFile* inf = inf_of(handle);
  if (inf == nullptr || section_name == nullptr || context == nullptr) {
    SetLastError(inf == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const InfSection* section = inf->section(section_name);
  if (section == nullptr) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  for (size_t i = 0; i < section->lines.size(); ++i) {
    const InfLine& line = section->lines[i];
    if (key == nullptr || (line.has_key && qarplat_iequal(resolve(*inf, line.key), key))) {
      context->Inf = inf;
      context->CurrentInf = inf;
      context->Section = static_cast<UINT>(section - inf->sections.data());
      context->Line = static_cast<UINT>(i);
      return TRUE;
    }
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

BOOL SetupGetStringFieldW(PINFCONTEXT context, DWORD field_index, LPWSTR buffer, DWORD size,
                          PDWORD required_size) {
  InfFile* inf = context == nullptr ? nullptr : inf_of(context->Inf);
  if (inf == nullptr || context->Section >= inf->sections.size() ||
      context->Line >= inf->sections[context->Section].lines.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const InfLine& line = inf->sections[context->Section].lines[context->Line];
  std::u16string text;
  if (field_index == 0) {
    text = line.has_key ? resolve(*inf, line.key) : u"";
  } else if (field_index <= line.fields.size()) {
    text = resolve(*inf, line.fields[field_index - 1]);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto required = static_cast<DWORD>(text.size() + 1);
  if (required_size != nullptr) *required_size = required;
  if (buffer == nullptr) return TRUE;
  if (size < required) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), required * sizeof(WCHAR));
  return TRUE;
}

void SetupCloseInfFile(HINF handle) {
  auto* inf = static_cast<InfFile*>(handle);
  OpenInfs& open = open_infs();
  std::lock_guard guard(open.lock);
  if (open.live.erase(inf) != 0) delete inf;
}
