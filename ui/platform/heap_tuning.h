#pragma once
// The process's heap, set up once at start (glibc; elsewhere nothing).

namespace ui {

// Freed pages stay with the heap for the next folder read instead of going
// back to the kernel at once.
void KeepFreedPagesForTheNextRead();

}  // namespace ui
