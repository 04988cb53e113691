#include "support/elf_exports.h"

#include <elf.h>

#include <fstream>

namespace {

std::string read_image(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string image(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  in.read(image.data(), static_cast<std::streamsize>(image.size()));
  if (image.size() < sizeof(Elf64_Ehdr)) image.clear();
  return image;
}

const Elf64_Shdr* sections_of(const std::string& image, int* count) {
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  *count = header->e_shnum;
  return reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
}

// The defined symbols of the tables of `type`; `global_only` leaves the local ones out.
std::set<std::string> defined_in(const char* path, uint32_t type, bool global_only) {
  std::string image = read_image(path);
  std::set<std::string> names;
  if (image.empty()) return names;
  int count = 0;
  const Elf64_Shdr* sections = sections_of(image, &count);
  for (int i = 0; i < count; ++i) {
    if (sections[i].sh_type != type) continue;
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const Elf64_Sym& symbol = symbols[k];
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
      if (global_only && binding != STB_GLOBAL && binding != STB_WEAK) continue;
      names.insert(strings + symbol.st_name);
    }
  }
  return names;
}

}  // namespace

std::set<std::string> dynamic_exports(const char* path) {
  return defined_in(path, SHT_DYNSYM, true);
}

std::set<std::string> defined_symbols(const char* path) {
  std::set<std::string> names = defined_in(path, SHT_SYMTAB, false);
  names.merge(defined_in(path, SHT_DYNSYM, false));
  return names;
}

std::vector<std::string> needed_libraries(const char* path) {
  std::string image = read_image(path);
  std::vector<std::string> needed;
  if (image.empty()) return needed;
  int count = 0;
  const Elf64_Shdr* sections = sections_of(image, &count);
  for (int i = 0; i < count; ++i) {
    if (sections[i].sh_type != SHT_DYNAMIC) continue;
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* entries = reinterpret_cast<const Elf64_Dyn*>(image.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Dyn); ++k) {
      if (entries[k].d_tag == DT_NEEDED) needed.push_back(strings + entries[k].d_un.d_val);
    }
  }
  return needed;
}
