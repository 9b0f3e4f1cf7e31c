// A library loaded with dlopen, with a small thread-local block: glibc allocates a thread's copy
// with malloc on its first access, through __tls_get_addr. The block holds the only pointer to a
// heap allocation, which is therefore no leak.
#include <stdlib.h>

__thread void *held[5];

void *touchThreadLocal(void)
{
    held[0] = malloc(123);
    return held;
}
