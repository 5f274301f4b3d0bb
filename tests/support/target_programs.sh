# Sourced by the shell tests. In a cross build CTest names the target's
# emulator in DAXO_TEST_EMULATOR; each program built for the target is then
# called through a small wrapper script, so the tests read as in a native run.
# target_program DIR PROGRAM: prints what to call for PROGRAM.
target_program() {
  if [ -z "${DAXO_TEST_EMULATOR:-}" ]; then
    echo "$2"
    return
  fi
  local wrapper
  wrapper=$1/run-$(basename "$2")
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$DAXO_TEST_EMULATOR" "$2" >"$wrapper"
  chmod +x "$wrapper"
  echo "$wrapper"
}
