// One side of the walk comparison (walk_compare.sh): an SNMPv1 walk of the agent's whole tree
// through the library's exported interface, `rounds` times on one object. Prints the objects of
// one walk and this process's CPU time per object walked.
//   corvane_walk PORT ROUNDS
#include <cstdio>
#include <cstdlib>

#include "corvane/corvane.h"
#include "cpu_time.h"

// Kept out of line so that callgrind can collect the walks alone.
extern "C" __attribute__((noinline)) long walk_rounds(IQarGetData* data, unsigned short port,
                                                      int rounds) {
  long objects = 0;
  for (int i = 0; i < rounds; ++i) {
    if (data->open("127.0.0.1", kAddressIPv4, port, 1, nullptr, 3000, 1, 0) != 0) return -1;
    IQarPtrList<IQasPdu>* out = qas_create_pdu_list(nullptr);
    data->add_oid("1.3.6.1", false);
    int status = data->walk(out, "1.3.6.1");
    objects = status == 0 ? static_cast<long>(out->get_count()) : -1;
    out->release();
    if (objects < 0) return -1;
  }
  return objects;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvane_walk PORT ROUNDS\n");
    return 2;
  }
  auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  int rounds = std::atoi(argv[2]);
  IQarGetData* data = qar_create_get_data(nullptr);
  if (data == nullptr) return 1;
  double before = cpu_us();
  long objects = walk_rounds(data, port, rounds);
  double used = cpu_us() - before;
  data->release();
  if (objects <= 0) return 1;
  std::printf("objects %ld cpu_us_per_object %.3f\n", objects, used / (objects * rounds));
  return 0;
}
