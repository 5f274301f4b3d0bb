// libdaxo - storage of the process-wide settings and their defaults.
#include "base/settings.h"

#include <mutex>

#include "base/settings_list.h"
#include "base/settings_lock.h"

using namespace daxo;

// The settings start out at the defaults inital_parameter() writes, so the
// codec works as documented for a caller that uses it before (or without)
// any conversion; zero limits would refuse every PNG with 251 and a zero
// window every compression with 60. Working and published values start at 0.
extern "C" {

#define DAXO_DEFINE_SETTING(type, name, initial) type name = initial;
#define DAXO_DEFINE_VALUE(type, name) type name;
DAXO_PROCESS_WIDE(DAXO_DEFINE_SETTING, DAXO_DEFINE_VALUE)
#undef DAXO_DEFINE_SETTING
#undef DAXO_DEFINE_VALUE

void inital_parameter(void) {
  daxo::SettingsLock lock;
#define DAXO_RESET_SETTING(type, name, initial) name = initial;
#define DAXO_KEEP_VALUE(type, name)
  DAXO_PROCESS_WIDE(DAXO_RESET_SETTING, DAXO_KEEP_VALUE)
#undef DAXO_RESET_SETTING
#undef DAXO_KEEP_VALUE
}

}  // extern "C"

namespace daxo {

namespace {

// Function-local, so it exists before any caller can reach it, also from
// another library's static initialiser. Outside the C linkage block: it
// returns a C++ type.
std::recursive_mutex& settings_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

}  // namespace daxo

extern "C" void daxo_settings_lock(void) { settings_mutex().lock(); }
extern "C" void daxo_settings_unlock(void) { settings_mutex().unlock(); }
