// libdaxo - the fixed English message of every codec error code.
#ifndef DAXO_CODEC_ERRORS_H
#define DAXO_CODEC_ERRORS_H

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

/* Never null; "unknown error code" for codes without a message. */
DAXO_EXPORT const char* lodepng_error_text(unsigned code);

DAXO_EXTERN_C_END

#endif
