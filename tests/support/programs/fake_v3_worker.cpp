// A stand-in for the SNMPv3 worker program that misbehaves as its second argument says, after it
// has read one request from its channel (descriptor 3):
//   die       exits with status 42
//   hang      never answers
//   nonsense  answers with a frame of an unknown kind
//   huge      announces a frame larger than any the library takes
//   fail-late serves nothing and exits with status 1 once asked to leave, as a worker with a
//             sanitizer report does
//   reply=HEX answers with one frame whose body is HEX (two hex digits a byte); HEX,HEX,...
//             with one frame for each, in turn
//   leave=HEX,...  answers as reply= does, then ends, closing the channel
//   raw=HEX   answers with the bytes HEX as they stand, a frame's length included
//   every=PATH:HEX  answers every request with one frame whose body is HEX, and adds a byte to
//             the file PATH for each request it has read
//   late=MS:HEX  a worker slow to start and slow to answer: MS milliseconds after it has read the
//             request it says it has taken it, MS milliseconds later it answers as reply=HEX,
//             then it leaves when asked to
//   shut=MS   closes its channel, then ends MS milliseconds later, as a worker slow to leave
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kChannel = 3;

bool read_all(void* data, size_t length) {
  char* next = static_cast<char*>(data);
  while (length > 0) {
    ssize_t got = read(kChannel, next, length);
    if (got <= 0) return false;
    next += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool read_request() {
  uint8_t header[4];
  if (!read_all(header, sizeof header)) return false;
  uint32_t length =
      header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  std::vector<char> body(length);
  return read_all(body.data(), length);
}

void write_all(const void* data, size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t sent = write(kChannel, next, length);
    if (sent <= 0) return;
    next += sent;
    length -= static_cast<size_t>(sent);
  }
}

// The bytes of `hex` up to its end or a comma; *rest is where it stopped.
std::vector<uint8_t> bytes_of(const char* hex, const char** rest) {
  std::vector<uint8_t> bytes;
  for (; hex[0] != 0 && hex[0] != ',' && hex[1] != 0; hex += 2) {
    char byte[3] = {hex[0], hex[1], 0};
    bytes.push_back(static_cast<uint8_t>(std::strtoul(byte, nullptr, 16)));
  }
  *rest = hex;
  return bytes;
}

// One frame whose body is `hex` (two hex digits a byte), or one for each of HEX,HEX,...
void write_frame(const char* hex) {
  for (;;) {
    std::vector<uint8_t> frame(4);
    std::vector<uint8_t> body = bytes_of(hex, &hex);
    frame.insert(frame.end(), body.begin(), body.end());
    auto length = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(length >> (8 * i));
    write_all(frame.data(), frame.size());
    if (*hex != ',') return;
    ++hex;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 2 ? argv[2] : "";
  if (std::strncmp(mode, "every=", 6) == 0) {
    const char* hex = std::strchr(mode, ':');
    if (hex == nullptr) return 3;
    const std::string path(mode + 6, hex);
    while (read_request()) {
      if (FILE* tally = std::fopen(path.c_str(), "a")) {
        std::fputc('r', tally);
        std::fclose(tally);
      }
      write_frame(hex + 1);
    }
    return 0;
  }
  if (std::strcmp(mode, "fail-late") == 0) {
    char byte;
    while (read(kChannel, &byte, 1) > 0) {
    }
    return 1;
  }
  if (!read_request()) return 0;
  if (std::strcmp(mode, "die") == 0) return 42;
  if (std::strcmp(mode, "nonsense") == 0) {
    const uint8_t frame[] = {5, 0, 0, 0, 99, 1, 2, 3, 4};
    write_all(frame, sizeof frame);
  } else if (std::strcmp(mode, "huge") == 0) {
    const uint8_t frame[] = {0xFF, 0xFF, 0xFF, 0x7F, 4};
    write_all(frame, sizeof frame);
  } else if (std::strncmp(mode, "reply=", 6) == 0) {
    write_frame(mode + 6);
  } else if (std::strncmp(mode, "leave=", 6) == 0) {
    write_frame(mode + 6);
    return 0;
  } else if (std::strncmp(mode, "raw=", 4) == 0) {
    const char* rest = nullptr;
    std::vector<uint8_t> bytes = bytes_of(mode + 4, &rest);
    write_all(bytes.data(), bytes.size());
  } else if (std::strncmp(mode, "shut=", 5) == 0) {
    close(kChannel);
    usleep(static_cast<useconds_t>(std::strtoul(mode + 5, nullptr, 10)) * 1000);
    return 0;
  } else if (std::strncmp(mode, "late=", 5) == 0) {
    char* hex = nullptr;
    const useconds_t late_us = static_cast<useconds_t>(std::strtoul(mode + 5, &hex, 10)) * 1000;
    usleep(late_us);
    write_frame("05");
    usleep(late_us);
    write_frame(hex + 1);
    // Then it serves nothing more and leaves when asked to.
    char byte;
    while (read(kChannel, &byte, 1) > 0) {
    }
    return 0;
  }
  for (;;) pause();
}
