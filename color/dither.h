// libdaxo - reduction of 8-bit RGB pixels to RGB565 values by what the panel
// shows, under one of three dithers. The service's own diffusion (the default
// of a conversion, which assumes a zero-filling panel) stays in
// color/convert.cpp; these are the choices a caller makes beside it.
//
//   kNone            every channel to the code whose displayed level is
//                    nearest; flat colours stay flat.
//   kOrdered         an 8 x 8 Bayer pattern picks, between the two displayed
//                    levels around a value, the upper one at the fraction of
//                    the 64 positions the value lies between them, so a flat
//                    area averages to its own value.
//   kFloydSteinberg  each pixel, its own value plus the error carried to it,
//                    goes to the nearest displayed level; the error is that
//                    sum minus the level, and all of it is passed on (7/16
//                    right, 3/16 below left, 5/16 below, 1/16 below right;
//                    at an edge the weights of the neighbours there are shared
//                    out in the same ratio). The sum is first held within the
//                    levels the panel can show, so an error it can never make
//                    up (above 248 on a zero-filling panel) is not hoarded.
//
// All arithmetic is on integers: the same input gives the same values with
// every compiler, standard library and processor.
//
// Alpha, for 4-channel input, is read only by kFloydSteinberg: a fully
// transparent pixel goes to its nearest level and neither takes nor passes on
// error, since what the panel shows there is not its colour.
#ifndef DAXO_COLOR_DITHER_H
#define DAXO_COLOR_DITHER_H

#include <stddef.h>
#include <stdint.h>

#include "color/panel_levels.h"

namespace daxo {

enum class DitherMode { kNone, kOrdered, kFloydSteinberg };

// `pixels` holds w x h pixels row after row, `channels` bytes each (3: red,
// green, blue; 4: and alpha). `out` receives w x h RGB565 values (red in bits
// 11-15) in the same order. Returns 0, or 83 when the working rows of
// kFloydSteinberg cannot be allocated (out is then unspecified).
unsigned dither_rgb565(const unsigned char* pixels, unsigned channels, unsigned w, unsigned h, DitherMode mode,
                       PanelExpand expand, uint16_t* out);

}  // namespace daxo

#endif
