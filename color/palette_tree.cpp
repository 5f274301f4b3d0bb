// libdaxo - the RGBA-to-index tree behind palette conversion and color counting.
//
// Every color costs at most 8 new nodes, so a full 256-color palette needs
// about 2k nodes; the pool doubles from 64, keeping the count of reallocations
// small and all nodes in one block for the lookups of a whole image.
#include "color/palette_tree.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"

namespace daxo {

namespace {

constexpr uint32_t kFirstCapacity = 64;

inline unsigned child_number(unsigned char r, unsigned char g, unsigned char b, unsigned char a,
                             unsigned level) {
  return ((r >> level) & 1u) << 3 | ((g >> level) & 1u) << 2 | ((b >> level) & 1u) << 1 |
         ((a >> level) & 1u);
}

// Appends an empty node; 0 when the pool cannot grow. Node 0 is only ever
// the root, so 0 doubles as "no node" for callers.
uint32_t new_node(palette_tree* tree) {
  if (tree->count == tree->capacity) {
    uint32_t capacity = tree->capacity ? tree->capacity * 2 : kFirstCapacity;
    const uint64_t bytes = uint64_t(capacity) * sizeof(palette_tree_node);
    if (capacity <= tree->capacity || bytes > SIZE_MAX) return 0;  // SIZE_MAX: 32-bit targets
    void* grown = realloc(tree->nodes, static_cast<size_t>(bytes));
    if (!grown) return 0;
    tree->nodes = static_cast<palette_tree_node*>(grown);
    tree->capacity = capacity;
  }
  palette_tree_node* node = &tree->nodes[tree->count];
  memset(node->children, 0, sizeof(node->children));
  node->index = -1;
  return tree->count++;
}

}  // namespace

void palette_tree_init(palette_tree* tree) {
  tree->nodes = nullptr;
  tree->count = 0;
  tree->capacity = 0;
}

unsigned palette_tree_add(palette_tree* tree, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a, unsigned index) {
  if (tree->count == 0) {
    new_node(tree);
    if (tree->count == 0) return kErrAlloc;
  }
  uint32_t at = 0;
  for (unsigned level = 0; level < 8; ++level) {
    unsigned c = child_number(r, g, b, a, level);
    uint32_t next = tree->nodes[at].children[c];
    if (next == 0) {
      next = new_node(tree);  // may move the pool: re-index, never hold a pointer
      if (next == 0) return kErrAlloc;
      tree->nodes[at].children[c] = next;
    }
    at = next;
  }
  tree->nodes[at].index = static_cast<int32_t>(index);
  return 0;
}

int palette_tree_find(const palette_tree* tree, unsigned char r, unsigned char g, unsigned char b,
                      unsigned char a) {
  if (tree->count == 0) return -1;
  uint32_t at = 0;
  for (unsigned level = 0; level < 8; ++level) {
    at = tree->nodes[at].children[child_number(r, g, b, a, level)];
    if (at == 0) return -1;
  }
  return tree->nodes[at].index;
}

void palette_tree_free(palette_tree* tree) {
  free(tree->nodes);
  palette_tree_init(tree);
}

}  // namespace daxo
