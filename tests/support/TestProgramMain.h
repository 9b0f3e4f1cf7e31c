#pragma once

// The main() of a program that holds several Qt Test programs (tunora_group_tests): the first
// argument names the test, whose own main() (renamed in its archive) gets the rest.
// TUNORA_TESTS(X) lists the tests' names, one X(name) each.

#include <cstdio>
#include <cstring>

#define TUNORA_DECLARE_TEST(name) extern "C" int tunoraTestMain_##name(int, char **);
TUNORA_TESTS(TUNORA_DECLARE_TEST)

int main(int argc, char *argv[])
{
    struct Test {
        const char *name;
        int (*run)(int, char **);
    };
#define TUNORA_TEST_ENTRY(name) Test{#name, &tunoraTestMain_##name},
    const Test tests[] = {TUNORA_TESTS(TUNORA_TEST_ENTRY)};
    if (argc >= 2) {
        for (const Test &test : tests) {
            if (std::strcmp(argv[1], test.name) == 0) {
                // The test sees the program's path, then its own arguments.
                argv[1] = argv[0];
                return test.run(argc - 1, argv + 1);
            }
        }
    }
    std::fprintf(stderr, "Usage: %s <test> [Qt Test arguments]\nTests:", argv[0]);
    for (const Test &test : tests)
        std::fprintf(stderr, " %s", test.name);
    std::fprintf(stderr, "\n");
    return 2;
}
