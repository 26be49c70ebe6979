#include "common/unitMemory.h"

// Any header of the C library tells whether it is glibc.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void ReturnLargeBlocksToTheSystem()
{
#ifdef __GLIBC__
    // A fixed threshold also turns off its adjustment; 128 KiB is the library's own starting value.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
