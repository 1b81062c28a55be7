/*
 * Pins glibc's mmap threshold for the whole process with a single call.
 */
#include "shell/gtk/heap.h"

#include <malloc.h>

namespace shell::gtk {

// Any explicit M_MMAP_THRESHOLD turns off glibc's dynamic raising of it; 1024 * 1024 bytes is 1
// MiB.
void return_large_blocks_when_freed() { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); }

}  // namespace shell::gtk
