// libdaxo - the codec's published version text.
#include "codec/state.h"

extern "C" {
const char* LODEPNG_VERSION_STRING = "20180611";
}
