// libdaxo - the choice among a checksum's implementations, shared by Adler-32
// and CRC-32: the portable reference first, faster ones after it, each marked
// by whether this CPU and operating system can run it; the last one that runs
// is used. The list is kept whole so that tests can hold every path the
// machine runs against the reference.
#ifndef DAXO_BASE_CHECKSUM_PATHS_H
#define DAXO_BASE_CHECKSUM_PATHS_H

#include <stddef.h>

typedef unsigned (*ChecksumFunction)(const unsigned char* data, unsigned length);

struct ChecksumPath {
  const char* name;
  ChecksumFunction function;
  bool available; /* this CPU and operating system can run it */
};

#ifdef __cplusplus
namespace daxo {

// Made once per process, as a function-local static, on first use.
template <size_t N>
struct ChecksumPathTable {
  ChecksumPath paths[N];
  ChecksumFunction best;

  // can_run(i) tells whether entry i runs here; entry 0, the reference,
  // always does.
  template <class CanRun>
  ChecksumPathTable(const ChecksumPath (&all)[N], CanRun can_run) : paths(), best(all[0].function) {
    for (size_t i = 0; i < N; ++i) {
      paths[i] = all[i];
      paths[i].available = i == 0 || can_run(i);
      if (paths[i].available) best = paths[i].function;  // later entries are faster
    }
  }
};

}  // namespace daxo
#endif

#endif
