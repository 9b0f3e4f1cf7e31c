# Qt Core and Network, QCoro and the standard library headers that nearly every source includes,
# parsed once into a precompiled header that the project's C++ targets reuse: parsing them was
# about a third of the CPU time of compiling a small test. A target loads only a header whose
# include folders it sees (given one it cannot see, Clang loads it anyway, but GCC refuses it, reads
# its text and stops at the first include it cannot find): one that sees Qt Network but not QCoro
# (the devserver, the QML loaders) gets a header without QCoro's, one that sees neither (the markdown
# parser's check library and benchmark, the QML plugins' initialisers) none: their few small
# sources would not pay back a header of their own.
# Qt Test, Gui and Quick stay out: what their headers declare depends on which Qt modules the
# including target links, and Qt Test's also on the folder of each test (QT_TESTCASE_BUILDDIR and
# QT_TESTCASE_SOURCEDIR), so one header shared by the tests is never loaded. The views gain nothing
# from the Quick headers precompiled either: each view source uses little of them, and the larger
# header costs more to load.
#
# tunora_reuse_precompiled_headers() runs after every add_subdirectory(), once Qt has finished
# its own targets, and leaves out the sources Qt generates from resource files: they include
# little, and loading the header would cost them more than it saves. The loader of each module's
# compiled QML files is the exception: it includes most of Qt Core through the Qml headers, and
# the header halves its compile time. The C++ that Qt generates from QML files is compiled eight
# files at a time instead, as one file that loads the header (a unity build of those files only:
# each includes the same Qml headers and lives in a namespace of its own), which cut its compile
# time to about a quarter. CMake adds -Winvalid-pch, so a target whose flags do not match (and
# parses the headers after all) says so.

option(TUNORA_PRECOMPILE_HEADERS "Precompile the Qt, QCoro and standard headers every target includes" ON)
option(TUNORA_GROUP_QML_CACHE "Compile the C++ generated from each module's QML files in groups" ON)
# The same for the project's own sources of src/ and tools/ (tests keep one program a source): each
# group parses the headers its sources share once. Off by default, as an edit then compiles its
# whole group again; the test and run commands, which build from scratch, turn it on.
option(TUNORA_GROUP_SOURCES "Compile the project's own sources of src/ and tools/ in groups" OFF)
set(TUNORA_GROUP_SIZE 8 CACHE STRING "Sources compiled together in one group")
set(TUNORA_OWN_SOURCES_SRC "${PROJECT_SOURCE_DIR}/src")
set(TUNORA_OWN_SOURCES_TOOLS "${PROJECT_SOURCE_DIR}/tools")
# qmlcachegen turns the bindings of each QML file into C++ as well as bytecode. Compiled with the
# sanitizers, that C++ cost about three quarters of the C++ built from QML files, and the engine runs
# the same bindings from the bytecode: the sanitizer build (the test command) keeps the bytecode
# only; the release build keeps the compiled bindings.
if(TUNORA_SANITIZE)
    set(qml_bytecode_default ON)
else()
    set(qml_bytecode_default OFF)
endif()
option(TUNORA_QML_BYTECODE_ONLY "Compile QML files to bytecode only, without C++ for their bindings"
       ${qml_bytecode_default})

function(tunora_add_precompiled_headers)
    if(NOT TUNORA_PRECOMPILE_HEADERS)
        return()
    endif()
    # libmpv's flags define _REENTRANT for the targets that use it, and the header is only loaded
    # where the macros match; glibc ignores it, so every target gets it.
    if("-D_REENTRANT" IN_LIST MPV_CFLAGS_OTHER)
        add_compile_definitions(_REENTRANT)
    endif()
endfunction()

# The precompiled header of the standard headers plus, by the letters of <parts>, Qt Core (C),
# QCoro's Core (Q) and Qt Network (N), made the first time a target needs it: tunora_precompiled
# for all three (most targets), tunora_precompiled_<parts> for the others. Clang refuses a header
# built with other sanitizers than the source: a target built without them (<sanitized> false in a
# sanitized build) gets a header of its own, built without them too.
function(tunora_precompiled_header parts sanitized out)
    if(parts STREQUAL "CQN")
        set(target tunora_precompiled)
    else()
        set(target tunora_precompiled_${parts})
    endif()
    if(TUNORA_SANITIZE AND NOT sanitized)
        string(APPEND target "_unsanitized")
    endif()
    set(${out} ${target} PARENT_SCOPE)
    if(TARGET ${target})
        return()
    endif()
    add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/TunoraPrecompiled.cpp)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    if(TUNORA_SANITIZE AND NOT sanitized)
        tunora_without_sanitizers_on(${target})
    endif()
    set_property(GLOBAL APPEND PROPERTY TUNORA_PRECOMPILED_HEADER_TARGETS ${target})
    # Clang records the headers' modification times in the precompiled header and refuses it when
    # they differ, as they do for one restored from the compiler cache into a fresh clone.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    set(headers <algorithm> <chrono> <exception> <functional> <memory> <optional> <stdexcept> <stop_token>
                <utility> <vector>)
    if(parts MATCHES "C")
        target_link_libraries(${target} PRIVATE Qt6::Core)
        list(APPEND headers
            <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
            <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
            <QUrl> <QUuid> <QVariant>)
    endif()
    if(parts MATCHES "N")
        target_link_libraries(${target} PRIVATE Qt6::Network)
        list(APPEND headers <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
    endif()
    if(parts MATCHES "Q")
        target_link_libraries(${target} PRIVATE QCoro6::Core)
        list(APPEND headers <QCoroTask> <QCoroSignal> <QCoroTimer>)
    endif()
    if(parts MATCHES "Q" AND parts MATCHES "N")
        target_link_libraries(${target} PRIVATE QCoro6::Network)
        list(APPEND headers <QCoroNetworkReply>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The precompiled header <target> can load: the one of the header groups whose include folders
# its compile sees. What a target sees: the libraries it links, and what those pass on in their
# interface; a private dependency of a static library ($<LINK_ONLY:...>) is linked, but passes on
# no include folders.
function(tunora_precompiled_header_for target out)
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    set(seen "")
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^::@" OR item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}")
            continue()
        endif()
        get_target_property(aliased "${item}" ALIASED_TARGET)
        if(aliased)
            set(item "${aliased}")
        endif()
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${item}")
        get_target_property(interface "${item}" INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND queue ${interface})
        endif()
    endwhile()
    set(parts "")
    if("Qt6::Core" IN_LIST seen)
        string(APPEND parts "C")
        if("QCoro6::Core" IN_LIST seen)
            string(APPEND parts "Q")
        endif()
        if("Qt6::Network" IN_LIST seen)
            string(APPEND parts "N")
        endif()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(sanitized FALSE)
    if(options MATCHES "(^|;)-fsanitize=")
        set(sanitized TRUE)
    endif()
    if(parts MATCHES "^C[QN]")
        tunora_precompiled_header(${parts} ${sanitized} header)
        set(${out} ${header} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

function(tunora_reuse_precompiled_headers directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
           OR target MATCHES "^tunora_precompiled(_[A-Z]+)?(_unsanitized)?$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(compiled FALSE)
        set(headers FALSE)
        set(qml_cache FALSE)
        foreach(source IN LISTS sources)
            if(source MATCHES "(/\\.rcc/|(^|/)qrc_)" AND NOT source MATCHES "_qmlcache_loader\\.cpp$")
                set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
                if(source MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
                    set(qml_cache TRUE)
                endif()
            elseif(source MATCHES "\\.cpp$")
                set(compiled TRUE)
            elseif(source MATCHES "\\.h$")
                set(headers TRUE)
            endif()
        endforeach()
        if(NOT compiled)
            continue()
        endif()
        if(qml_cache AND TUNORA_QML_BYTECODE_ONLY)
            set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
        endif()
        if(NOT TUNORA_PRECOMPILE_HEADERS)
            continue()
        endif()
        tunora_group_target_sources(${target} "${sources}" ${qml_cache})
        tunora_precompiled_header_for(${target} header)
        if(NOT header)
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${header})
        # Without headers of its own, a target's moc collection is empty (a test's moc is included
        # by its source).
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc AND NOT headers)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        tunora_reuse_precompiled_headers(${subdirectory})
    endforeach()
endfunction()

# Puts a target's QML cache sources and, with TUNORA_GROUP_SOURCES, its own sources into unity
# groups of TUNORA_GROUP_SIZE; everything else is compiled on its own.
function(tunora_group_target_sources target sources qml_cache)
    if(NOT (qml_cache AND TUNORA_GROUP_QML_CACHE) AND NOT TUNORA_GROUP_SOURCES)
        return()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(qml_index 0)
    set(own_index 0)
    set(grouped FALSE)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            continue()
        endif()
        # Generated sources live in the build folder, never under src/ or tools/.
        cmake_path(IS_PREFIX TUNORA_OWN_SOURCES_SRC "${source}" in_src)
        cmake_path(IS_PREFIX TUNORA_OWN_SOURCES_TOOLS "${source}" in_tools)
        set(group "")
        if(qml_cache AND TUNORA_GROUP_QML_CACHE AND source MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
            math(EXPR bucket "${qml_index} / 8")
            set(group "qml_${bucket}")
            math(EXPR qml_index "${qml_index} + 1")
        elseif(TUNORA_GROUP_SOURCES AND (in_src OR in_tools) AND source MATCHES "\\.cpp$")
            math(EXPR bucket "${own_index} / ${TUNORA_GROUP_SIZE}")
            set(group "own_${bucket}")
            math(EXPR own_index "${own_index} + 1")
        endif()
        if(group)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
            set(grouped TRUE)
        endif()
    endforeach()
    if(grouped)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
endfunction()
