// libdaxo - forwarding header: the process-wide settings live in
// base/settings.h, the bottom layer, so that every layer reads them without
// reaching up; this name stays because it is installed and callers use it.
#ifndef DAXO_CONVERT_SETTINGS_H
#define DAXO_CONVERT_SETTINGS_H

#include "base/settings.h"

#endif
