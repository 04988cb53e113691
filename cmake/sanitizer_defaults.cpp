// Linked into every program of a sanitizer build. The address sanitizer finds a call through a
// stack frame that has returned only when it checks stack use after return, which GCC offers no
// build flag for, and not every program is started with the tests' ASAN_OPTIONS. Those, read
// after these, may still turn it off.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_stack_use_after_return=1";
}
