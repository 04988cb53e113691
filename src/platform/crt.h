// Functions of the C run-time that exist under these names on Windows only.
#pragma once

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#include <string.h>
#else

#include <cstdint>
#include <cstdio>

// 0 when the file exists and allows `mode`: 0 existence, 2 write, 4 read, 6 both; else -1 (errno).
int _access(const char* path, int mode);

// 64-bit seek and tell of a stream.
int _fseeki64(FILE* stream, int64_t offset, int origin);
int64_t _ftelli64(FILE* stream);

// Compares ASCII letters regardless of case.
int _stricmp(const char* a, const char* b);
// A copy made with malloc; null when memory runs out.
char* _strdup(const char* text);

#endif  // _WIN32
