# tunora_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [DBUS] [XVFB] [TIMEOUT <s>])
# One Qt Test executable registered with CTest. DBUS runs it inside a private session bus,
# XVFB on a virtual X server; everything else runs on the offscreen platform.
function(tunora_add_test name)
    cmake_parse_arguments(ARG "DBUS;XVFB" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} tunora_test_support Qt6::Test)
    set(command $<TARGET_FILE:${name}>)
    if(ARG_XVFB)
        set(command xvfb-run -a -s "-screen 0 1920x1080x24" ${command})
    endif()
    if(ARG_DBUS)
        set(command dbus-run-session -- ${command})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen" "TUNORA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data"
                    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
                    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    if(ARG_XVFB)
        list(REMOVE_ITEM environment "QT_QPA_PLATFORM=offscreen")
        list(APPEND environment "QT_QPA_PLATFORM=xcb")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

# tunora_use_devserver(<name>): the test starts tools/devserver (tunora::test::DevServerProcess)
# over the generated demo catalogue; both are built before the test.
function(tunora_use_devserver name)
    add_dependencies(${name} tunora-devserver tunora_devserver_data)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "TUNORA_DEVSERVER=$<TARGET_FILE:tunora-devserver>" "TUNORA_DEVSERVER_DATA=${TUNORA_DEVSERVER_DATA}")
endfunction()
