#include "ui/platform/heap_tuning.h"

#include <malloc.h>

namespace ui {

// Folder reads allocate on a job's thread, and glibc gives such a thread a
// heap of its own, which hands freed pages back to the kernel as soon as
// they are a few megabytes: a read of a large folder after another would
// then fault in every page afresh. The heap keeps them instead, up to the
// limits glibc's own adaptive thresholds grow to (large blocks taken from
// the heap below 32 MB, freed pages kept below 64 MB).
void KeepFreedPagesForTheNextRead() {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace ui
