// main FILLERS LIBRARY [leak]: makes FILLERS allocations of the thread-local block's size class,
// then touches the dynamic thread-local block of LIBRARY from the main thread, and prints where it
// landed. With "leak", it also drops a 77-byte allocation, which the leak check must report.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void *fillers[4096];

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const int count = atoi(argv[1]);
    for (int i = 0; i < count && i < 4096; ++i)
        fillers[i] = malloc(40);
    void *library = dlopen(argv[2], RTLD_NOW);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    void *(*touch)(void) = (void *(*)(void))dlsym(library, "touchThreadLocal");
    const uintptr_t block = (uintptr_t)touch();
    printf("page offset %lu\n", (unsigned long)(block % 4096));
    fflush(stdout);
    if (argc > 3) {
        volatile uintptr_t lost = (uintptr_t)malloc(77);
        lost = 0;
        (void)lost;
    }
    return 0;
}
