// A scope that gives back the process-wide settings, working values and
// published values as it found them, so a test that changes them leaves
// nothing behind for the next one.
//
// It copies every variable of base/settings_list.h when it is made and
// writes them all back when it goes; a fixture holds one as a member, so the
// restore runs after TearDown. self_png_dcLodeInfo is left out: it lives in
// the codec layer, which the stream tests do not link, and nothing reads it
// back.
//
// DefaultSettings is the same scope starting from the defaults: a test that
// relies on them holds one, since an earlier test in the same process (a
// conversion leaves the settings at the service's preset) may have changed
// them.
#ifndef DAXO_TESTS_SUPPORT_SETTINGS_GUARD_H
#define DAXO_TESTS_SUPPORT_SETTINGS_GUARD_H

#include <cstring>

#include "base/settings.h"
#include "base/settings_list.h"

class SettingsGuard {
 public:
  SettingsGuard() { copy(Direction::kSave); }
  ~SettingsGuard() { copy(Direction::kRestore); }
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

 private:
  enum class Direction { kSave, kRestore };

  template <class T>
  static void move(Direction d, T& global, T& saved) {
    if (d == Direction::kSave)
      std::memcpy(&saved, &global, sizeof(T));
    else
      std::memcpy(&global, &saved, sizeof(T));
  }

  void copy(Direction d) {
#define DAXO_GUARD_SETTING(type, name, initial) move(d, ::name, saved_.name);
#define DAXO_GUARD_VALUE(type, name) move(d, ::name, saved_.name);
    DAXO_PROCESS_WIDE(DAXO_GUARD_SETTING, DAXO_GUARD_VALUE)
#undef DAXO_GUARD_SETTING
#undef DAXO_GUARD_VALUE
  }

  struct Saved {
#define DAXO_SAVED_SETTING(type, name, initial) type name;
#define DAXO_SAVED_VALUE(type, name) type name;
    DAXO_PROCESS_WIDE(DAXO_SAVED_SETTING, DAXO_SAVED_VALUE)
#undef DAXO_SAVED_SETTING
#undef DAXO_SAVED_VALUE
  } saved_;
};

class DefaultSettings {
 public:
  DefaultSettings() { inital_parameter(); }

 private:
  SettingsGuard saved_;
};

#endif
