// The library exports exactly its two entry points under plain names.
#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// The defined global and weak symbols of a 64-bit ELF file's dynamic symbol table.
std::set<std::string> DynamicExports(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const Elf64_Sym& symbol = symbols[k];
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK)) {
        names.insert(strings + symbol.st_name);
      }
    }
  }
  return names;
}

TEST(Exports, OnlyTheTwoEntryPointsAreVisible) {
  EXPECT_EQ(DynamicExports(SETVANE_LIBRARY_PATH), (std::set<std::string>{"CoInstallerMain", "LaunchSetupW"}));
  void* library = dlopen(SETVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "CoInstallerMain"), nullptr);
  EXPECT_NE(dlsym(library, "LaunchSetupW"), nullptr);
  EXPECT_EQ(dlsym(library, "GetWindowsKind"), nullptr);
  EXPECT_EQ(dlsym(library, "RegOpenKeyExW"), nullptr);
  // Left loaded: its process-wide singletons live until the process ends, as in a real host.
}

}  // namespace
