#pragma once
// How the process's heap gives memory back.
//
// glibc serves a block of 128 KiB or more from a mapping of its own and unmaps it when freed, but
// raises that threshold to the size of the largest such block freed (up to 32 MiB): from then on
// blocks of that size come from its arenas, one per thread that allocates, which keep them once
// freed. Request bodies, answers and snapshot texts are such blocks, made on many threads: a page
// that read a 19 MB snapshot 120 times left the program holding 1.5 GiB afterwards, against 160 MiB
// with the threshold fixed (bench/command_memory.mjs).

namespace shell::gtk {

// Fixes the threshold at 1 MiB: every block of a megabyte or more is mapped on its own and given
// back when freed. Call once, early.
void return_large_blocks_when_freed();

}  // namespace shell::gtk
