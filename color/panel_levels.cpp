// libdaxo - the tables of one panel channel.
#include "color/panel_levels.h"

namespace daxo {

PanelChannel::PanelChannel(unsigned bits, PanelExpand expand) : codes(1u << bits) {
  for (unsigned c = 0; c < 64; ++c)
    level[c] = c < codes ? (bits == 5 ? panel_level5(c, expand) : panel_level6(c, expand)) : 0;
  unsigned c = 0;
  // Levels rise with the code, so c never steps back and one pass fills the table; level[0] is 0,
  // so v = 0 has a floor.
  for (unsigned v = 0; v < 256; ++v) {
    while (c + 1 < codes && level[c + 1] <= v) ++c;
    floor[v] = static_cast<unsigned char>(c);
  }
}

unsigned PanelChannel::nearest(unsigned v) const {
  const unsigned c = floor[v];
  if (c + 1 >= codes || v <= level[c]) return c;
  const unsigned below = v - level[c], above = level[c + 1] - v;
  if (below != above) return below < above ? c : c + 1;
  // With zero-filled 5-bit levels, 4 ties between 0 and 8 and takes code 0; 12 ties between 8 and
  // 16 and takes code 2.
  return c % 2 == 0 ? c : c + 1;
}

}  // namespace daxo
