// The symbols a shared library exports, read from its file.
#pragma once

#include <set>
#include <string>

// The defined global and weak symbols of a 64-bit ELF file's dynamic symbol table; empty when
// the file cannot be read.
std::set<std::string> dynamic_exports(const char* path);
