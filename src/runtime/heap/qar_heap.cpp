// The heap behind every block of the runtime, as the library ships. Kept in an object of its own,
// apart from the engine's objects, so that test programs link their own in its place.
#include "runtime/qar_memory.h"

#include <cstdlib>

void* qar_heap_alloc(size_t size) { return std::malloc(size); }
