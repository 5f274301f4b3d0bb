// libdaxo - the one lock that serialises every use of the process-wide
// settings, working values and published values.
//
// Recursive, because exported entry points call each other (a conversion
// calls the decoder, which calls the inflater). Internal code takes it with
// SettingsLock at the exported entry point; native callers who set the
// variables themselves hold it across their own sequence with
// daxo_settings_lock() / daxo_settings_unlock().
#ifndef DAXO_BASE_SETTINGS_LOCK_H
#define DAXO_BASE_SETTINGS_LOCK_H

#include "base/settings.h"

namespace daxo {

class SettingsLock {
 public:
  SettingsLock() { daxo_settings_lock(); }
  ~SettingsLock() { daxo_settings_unlock(); }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
};

}  // namespace daxo

#endif
