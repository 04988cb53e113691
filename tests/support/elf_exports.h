// What a shared library exports, defines and needs, read from its file.
#pragma once

#include <set>
#include <string>
#include <vector>

// The defined global and weak symbols of a 64-bit ELF file's dynamic symbol table; empty when
// the file cannot be read.
std::set<std::string> dynamic_exports(const char* path);
// Every symbol the file defines, local ones included, from its full and its dynamic symbol table
// (what `nm` and `nm -D` list as defined).
std::set<std::string> defined_symbols(const char* path);
// The libraries it needs (DT_NEEDED), in order.
std::vector<std::string> needed_libraries(const char* path);
