// daxo tool - the one way the tool calls the codec directly.
//
// The codec takes its container settings from process-wide variables, so a
// direct call must hold the settings lock, start from the defaults and leave
// the defaults behind for whoever comes next, on every return path. One
// CodecSession does all three for its scope; the settings a call needs are
// written inside it.
#ifndef DAXO_TOOLS_CODEC_SESSION_H
#define DAXO_TOOLS_CODEC_SESSION_H

#include "base/settings.h"

namespace daxo_tool {

class CodecSession {
 public:
  CodecSession() {
    daxo_settings_lock();
    inital_parameter();
  }
  ~CodecSession() {
    inital_parameter();
    daxo_settings_unlock();
  }
  CodecSession(const CodecSession&) = delete;
  CodecSession& operator=(const CodecSession&) = delete;
};

}  // namespace daxo_tool

#endif
