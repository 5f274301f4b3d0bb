// libdaxo - exact lookup of RGBA colors to palette indices, used when pixels
// are converted into a palette image and when distinct colors are counted.
//
// A 16-way tree of 8 levels: level k (k = 0 for the least significant bit)
// branches on bit k of red, green, blue and alpha, child number
// 8*R + 4*G + 2*B + A. The node reached after the eighth level holds the index.
// Nodes live in one growable pool and refer to their children by pool
// position (0 = absent; the root is node 0 and never anyone's child), so the
// whole tree is released with a single free().
#ifndef DAXO_COLOR_PALETTE_TREE_H
#define DAXO_COLOR_PALETTE_TREE_H

#include <stdint.h>

namespace daxo {

struct palette_tree_node {
  uint32_t children[16];
  int32_t index; /* -1 when no color ends here */
};

struct palette_tree {
  palette_tree_node* nodes;
  uint32_t count;
  uint32_t capacity;
};

void palette_tree_init(palette_tree* tree);
/* A color added twice keeps the later index. 0, or 83 when a node cannot be
   allocated; the tree stays valid either way. */
unsigned palette_tree_add(palette_tree* tree, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a, unsigned index);
/* The index stored for the color, -1 when it was never added. */
int palette_tree_find(const palette_tree* tree, unsigned char r, unsigned char g, unsigned char b,
                      unsigned char a);
void palette_tree_free(palette_tree* tree);

}  // namespace daxo

#endif
