/*
 * Maps Windows-only C run-time names onto their POSIX counterparts, converting arguments where the
 * two differ.
 */
#include "platform/crt.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int _access(const char* path, int mode) {
  // Only the write (2) and read (4) bits are accepted, so 6 becomes W_OK | R_OK and 1 fails with
  // EINVAL.
  if ((mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  int how = F_OK;
  if ((mode & 2) != 0) how |= W_OK;
  if ((mode & 4) != 0) how |= R_OK;
  return access(path, how);
}

// SEEK_SET, SEEK_CUR and SEEK_END have the same values on both systems.
int _fseeki64(FILE* stream, int64_t offset, int origin) { return fseeko(stream, offset, origin); }

int64_t _ftelli64(FILE* stream) { return ftello(stream); }

int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }

char* _strdup(const char* text) { return strdup(text); }
