// A host built as Microsoft's compiler builds one: its name decoration and vtable layout, no C
// run-time, corvane's public headers and corvane.lib only. Against a private agent on 127.0.0.1
// it prints, for the wine tests to hold against snmpget and snmpwalk:
//   v1 <status> <sysLocation.0>
//   shaaes <status> <sysLocation.0>        (SNMPv3 authPriv)
//   walk <status>, then "<oid> <value>" for each answer of a walk of the system group
//   msvc_host <port>
#include "corvane/corvane.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) char* __stdcall GetCommandLineA();

// The compiler may call these for copies and cleared arrays; there is no C run-time to supply them.
void* memset(void* to, int value, size_t size) {
  auto* bytes = static_cast<unsigned char*>(to);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value);
  return to;
}
void* memcpy(void* to, const void* from, size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  for (size_t i = 0; i < size; ++i) out[i] = in[i];
  return to;
}
}

namespace {

constexpr unsigned long kStdOutput = static_cast<unsigned long>(-11);
constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6";
constexpr const char* kSystem = "1.3.6.1.2.1.1";

void write(const char* text, size_t length) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStdOutput), text, static_cast<unsigned long>(length), &written, nullptr);
}

void write(const char* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  write(text, length);
}

void write(int value) {
  char digits[16];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) write("-");
  while (n > 0) write(&digits[--n], 1);
}

void write(IQarByteString* text) {
  if (text == nullptr) return;
  write(text->get_data(), text->get_length());
  text->release();
}

// The last argument of the command line as a port number.
uint16_t port_argument() {
  const char* line = GetCommandLineA();
  const char* last = line;
  for (const char* at = line; *at != 0; ++at) {
    if (*at == ' ') last = at + 1;
  }
  unsigned port = 0;
  for (; *last >= '0' && *last <= '9'; ++last)
    port = port * 10 + static_cast<unsigned>(*last - '0');
  return static_cast<uint16_t>(port);
}

void get(const char* name, uint16_t port, QarUsmParams* usm) {
  char text[kQarMaxStringLength + 1] = {};
  int status = -1;
  if (IQarGetData* data = qar_create_get_data(nullptr)) {
    status = data->open("127.0.0.1", kAddressIPv4, port, usm != nullptr ? 2 : 1, usm, 2000, 1, 0);
    if (status == kOk) status = data->add_oid(kSysLocation, true);
    if (status == kOk) status = data->get_string(text);
    data->release();
  }
  write(name);
  write(" ");
  write(status);
  write(" ");
  write(text);
  write("\n");
}

void walk(uint16_t port) {
  IQarGetData* data = qar_create_get_data(nullptr);
  IQarPtrList<IQasPdu>* answers = qas_create_pdu_list(nullptr);
  int status = data == nullptr || answers == nullptr ? -1 : kOk;
  if (status == kOk) status = data->open("127.0.0.1", kAddressIPv4, port, 1, nullptr, 2000, 1, 0);
  if (status == kOk) status = data->add_oid(kSystem, false);
  if (status == kOk) status = data->walk(answers, kSystem);
  write("walk ");
  write(status);
  write("\n");
  if (status == kOk) {
    QarPtrListPosition<IQasPdu>* at = answers->create_position(nullptr);
    for (IQasPdu* pdu = answers->get_at(at); pdu != nullptr;
         answers->move_next(at), pdu = answers->get_at(at)) {
      IQasVarBind* binding = pdu->get_var_bind_list()->get_at(0);
      IQasOid* name = binding->get_oid()->clone(nullptr);
      write(name->take_prefix_text(~size_t{0}, nullptr));
      name->release();
      write(" ");
      write(binding->get_value()->to_string(nullptr));
      write("\n");
    }
    answers->release_position(at);
  }
  if (answers != nullptr) answers->release();
  if (data != nullptr) data->release();
}

}  // namespace

extern "C" int mainCRTStartup() {
  const uint16_t port = port_argument();
  get("v1", port, nullptr);
  QarUsmParams usm = {"shaaes",      kAuthPriv,     kAuthSha, kPrivAes,
                      "authpass123", "privpass123", nullptr};
  get("shaaes", port, &usm);
  walk(port);
  ExitProcess(0);
  return 0;
}
