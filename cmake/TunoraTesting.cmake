# tunora_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [DBUS] [XVFB] [TIMEOUT <s>])
# One Qt Test executable registered with CTest. Every test runs with a home, XDG folders and TMPDIR
# of its own, removed after (tests/support/with-private-runtime.sh), and fails when a thread
# outlives its main() (tests/support/ThreadsAtExit.cpp). DBUS runs it inside a private session
# bus, XVFB on a virtual X server; everything else runs on the offscreen platform. TIMEOUT (300 s
# unless given) is a guard against a hang, never a bound on speed: at least six times what the test
# took in a full run of the suite on 8 cores, so that a machine four times oversubscribed finishes it.
#
# After tunora_group_tests(<program>) in a folder, the folder's tests are built into one program
# instead, which runs the test named by its first argument (tunora_test_command gives the command
# line); each test keeps its own CTest entry, its own target (a static library, for
# target_compile_definitions and the like) and its own QTEST_MAIN, whose main() is renamed.
# Linking one program per test cost more than compiling many of them.
set(TUNORA_PRIVATE_FOLDERS "${PROJECT_SOURCE_DIR}/tests/support/with-private-runtime.sh")
# The leak check's options for every test that runs it. Compiler-rt 14 guesses the bounds of a
# dynamic thread-local block from the 16 bytes before it when the block starts 16 bytes past a
# page boundary (glibc 2.19's header), which with glibc's malloc of today is AddressSanitizer's
# own chunk header: now and then the tracer scans from a small number read there and crashes at
# exit (tests/build/lsan_dynamic_tls.sh). Without that guess the blocks are still scanned, as the
# dynamic linker's allocations, which the check takes as reachable.
set(TUNORA_TEST_LSAN_OPTIONS
    "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0")
function(tunora_add_test name)
    cmake_parse_arguments(ARG "DBUS;XVFB" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    if(TUNORA_TEST_PROGRAM)
        set(program ${TUNORA_TEST_PROGRAM})
        add_library(${name} STATIC ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} tunora_test_support Qt6::Test)
        # The test's main() renamed in a copy of its archive: a definition on the command line
        # would make the compiler refuse the precompiled header.
        set(archive "${CMAKE_CURRENT_BINARY_DIR}/${name}_in_program.a")
        add_custom_command(OUTPUT "${archive}"
            COMMAND ${CMAKE_OBJCOPY} --redefine-sym main=tunoraTestMain_${name} $<TARGET_FILE:${name}> "${archive}"
            DEPENDS ${name}
            VERBATIM)
        add_custom_target(${name}_in_program DEPENDS "${archive}")
        if(NOT TARGET ${program})
            set(dispatch "${CMAKE_CURRENT_BINARY_DIR}/${program}_main.cpp")
            file(GENERATE OUTPUT "${dispatch}" CONTENT
                "#define TUNORA_TESTS(X) X($<JOIN:$<TARGET_PROPERTY:${program},TUNORA_TESTS>,) X(>)\n#include \"TestProgramMain.h\"\n")
            add_executable(${program} "${dispatch}")
            set_target_properties(${program} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
            set_source_files_properties("${dispatch}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
            target_link_libraries(${program} PRIVATE tunora_threads_at_exit)
        endif()
        add_dependencies(${program} ${name}_in_program)
        set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS "${archive}")
        target_link_libraries(${program} PRIVATE "${archive}" ${ARG_LIBRARIES} tunora_test_support Qt6::Test)
        set_property(TARGET ${program} APPEND PROPERTY TUNORA_TESTS ${name})
        set_property(TARGET ${name} PROPERTY TUNORA_TEST_PROGRAM ${program})
        set(command $<TARGET_FILE:${program}> ${name})
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} tunora_test_support Qt6::Test tunora_threads_at_exit)
        set(command $<TARGET_FILE:${name}>)
    endif()
    if(ARG_XVFB)
        set(command xvfb-run -a -s "-screen 0 1920x1080x24" ${command})
    endif()
    if(ARG_DBUS)
        set(command dbus-run-session -- ${command})
    endif()
    set(command sh ${TUNORA_PRIVATE_FOLDERS} ${command})
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen" "TUNORA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data"
                    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
                    "LSAN_OPTIONS=${TUNORA_TEST_LSAN_OPTIONS}"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    if(ARG_XVFB)
        list(REMOVE_ITEM environment "QT_QPA_PLATFORM=offscreen")
        # Drawn as the app draws on a machine without a graphics device (src/app/RendererChoice.h):
        # Mesa's OpenGL driver 22.3.6-1+deb12u2 leaks a block from itself, unloaded before the
        # leak report, so no suppression can name it.
        list(APPEND environment "QT_QPA_PLATFORM=xcb" "QT_QUICK_BACKEND=software")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

# tunora_group_tests(<program>): the tests this folder adds after it form one program.
option(TUNORA_GROUP_TESTS "Build each folder's tests into one program" ON)
macro(tunora_group_tests program)
    if(TUNORA_GROUP_TESTS)
        set(TUNORA_TEST_PROGRAM ${program})
    endif()
endmacro()

# tunora_test_command(<variable> <name> [arguments...]): the command that runs test <name>, with
# folders of its own like every test, for an add_test() of its own.
function(tunora_test_command variable name)
    get_target_property(program ${name} TUNORA_TEST_PROGRAM)
    if(program)
        set(${variable} sh ${TUNORA_PRIVATE_FOLDERS} $<TARGET_FILE:${program}> ${name} ${ARGN} PARENT_SCOPE)
    else()
        set(${variable} sh ${TUNORA_PRIVATE_FOLDERS} $<TARGET_FILE:${name}> ${ARGN} PARENT_SCOPE)
    endif()
endfunction()

# tunora_use_devserver(<name>): the test starts tools/devserver (tunora::test::DevServerProcess)
# over the generated demo catalogue; both are built before the test.
function(tunora_use_devserver name)
    add_dependencies(${name} tunora-devserver tunora_devserver_data)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "TUNORA_DEVSERVER=$<TARGET_FILE:tunora-devserver>" "TUNORA_DEVSERVER_DATA=${TUNORA_DEVSERVER_DATA}")
endfunction()
