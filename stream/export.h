// libdaxo - forwarding header: the export macros live in base/export.h, the
// bottom layer; this name stays because it is installed and callers use it.
#ifndef DAXO_STREAM_EXPORT_H
#define DAXO_STREAM_EXPORT_H

#include "base/export.h"

#endif
