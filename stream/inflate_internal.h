// libdaxo - inflater internals reachable from the library's own unit tests.
#ifndef DAXO_STREAM_INFLATE_INTERNAL_H
#define DAXO_STREAM_INFLATE_INTERNAL_H

/* Turns the table-driven fast path off (or back on) for the whole process,
   so tests can hold its results against the tree-walking reference path,
   which decodes everything alone when the fast path is off. On by default. */
void inflate_use_fast_path(bool enabled);

#endif
