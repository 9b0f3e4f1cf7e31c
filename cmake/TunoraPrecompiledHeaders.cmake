# The Qt, QCoro and standard library headers that nearly every source includes, parsed once into
# precompiled headers that the project's C++ targets reuse. What Qt's headers declare depends on
# the Qt modules a target links (QTest's checks QT_GUI_LIB, for one), and a header is only loaded
# where those macros match, so there is one per kind of target:
#   tunora_precompiled             Core, Network and QCoro: the libraries and tools
#   tunora_precompiled_test        the same with Qt Test: tests that link no Gui
#   tunora_precompiled_quick_test  the same with Gui, Qml, Quick and Qt Test: the view tests
# Tests that link Gui without Quick take the first. The libraries' views gain nothing from the
# Quick headers precompiled (each view source uses little of them, and the larger header costs
# more to load), so they keep the first too.
#
# tunora_reuse_precompiled_headers() runs after every add_subdirectory(), once Qt has finished
# its own targets, and leaves out the sources Qt generates from resource files: they include
# little, and loading the header would cost them more than it saves. The C++ that Qt generates
# from QML files is compiled a few files at a time instead (a unity build of those files only:
# each includes the same Qml headers and lives in a namespace of its own). CMake adds
# -Winvalid-pch, so a target whose flags do not match (and parses the headers after all) says so.

option(TUNORA_PRECOMPILE_HEADERS "Precompile the Qt, QCoro and standard headers every target includes" ON)
option(TUNORA_GROUP_QML_CACHE "Compile the C++ generated from each module's QML files in groups" ON)

set(TUNORA_PRECOMPILED_CORE
    <algorithm> <chrono> <exception> <functional> <memory> <optional> <stdexcept> <stop_token>
    <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
    <QUrl> <QUuid> <QVariant>
    <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
    <QCoroTask> <QCoroSignal> <QCoroTimer> <QCoroNetworkReply>)
set(TUNORA_PRECOMPILED_QUICK
    <QAbstractListModel> <QColor> <QGuiApplication> <QImage> <QQmlComponent> <QQmlEngine>
    <QQuickItem> <QQuickWindow> <QtQml/qqmlregistration.h>)
set(TUNORA_PRECOMPILED_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

function(tunora_precompiled_header name)
    cmake_parse_arguments(ARG "" "" "LIBRARIES;HEADERS" ${ARGN})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/TunoraPrecompiled.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    set_property(GLOBAL APPEND PROPERTY TUNORA_PRECOMPILED_TARGETS ${name})
endfunction()

function(tunora_add_precompiled_headers)
    if(NOT TUNORA_PRECOMPILE_HEADERS)
        return()
    endif()
    # libmpv's flags define _REENTRANT for the targets that use it, and the header is only loaded
    # where the macros match; glibc ignores it, so every target gets it.
    if("-D_REENTRANT" IN_LIST MPV_CFLAGS_OTHER)
        add_compile_definitions(_REENTRANT)
    endif()
    set(core Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)
    set(quick ${core} Qt6::Gui Qt6::Qml Qt6::Quick)
    tunora_precompiled_header(tunora_precompiled LIBRARIES ${core} HEADERS ${TUNORA_PRECOMPILED_CORE})
    if(TARGET Qt6::Test)
        tunora_precompiled_header(tunora_precompiled_test LIBRARIES ${core} Qt6::Test
                                  HEADERS ${TUNORA_PRECOMPILED_CORE} ${TUNORA_PRECOMPILED_TEST})
        tunora_precompiled_header(tunora_precompiled_quick_test LIBRARIES ${quick} Qt6::Test
                                  HEADERS ${TUNORA_PRECOMPILED_CORE} ${TUNORA_PRECOMPILED_QUICK} ${TUNORA_PRECOMPILED_TEST})
    endif()
endfunction()

# Every target `target` links, directly or through the targets it links, into `result`.
function(tunora_linked_targets target result)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
        endif()
        get_target_property(type ${current} TYPE)
        set(properties INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(imported ${current} IMPORTED)
            if(NOT imported)
                list(APPEND properties LINK_LIBRARIES)
            endif()
        endif()
        foreach(property IN LISTS properties)
            get_target_property(libraries ${current} ${property})
            foreach(library IN LISTS libraries)
                # $<LINK_ONLY:x> and the like: the target inside.
                string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" library "${library}")
                if(TARGET ${library})
                    list(APPEND pending ${library})
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${result} ${seen} PARENT_SCOPE)
endfunction()

# The precompiled header that suits `target`, by the Qt modules it links.
function(tunora_precompiled_header_for target result)
    tunora_linked_targets(${target} linked)
    set(gui FALSE)
    set(quick FALSE)
    set(test FALSE)
    foreach(library IN LISTS linked)
        if(library MATCHES "^Qt6?::Gui$")
            set(gui TRUE)
        elseif(library MATCHES "^Qt6?::Quick$")
            set(quick TRUE)
        elseif(library MATCHES "^Qt6?::Test$")
            set(test TRUE)
        endif()
    endforeach()
    set(header tunora_precompiled)
    if(test AND TARGET tunora_precompiled_test)
        if(quick)
            set(header tunora_precompiled_quick_test)
        elseif(NOT gui)
            set(header tunora_precompiled_test)
        endif()
    endif()
    set(${result} ${header} PARENT_SCOPE)
endfunction()

function(tunora_reuse_precompiled_headers directory)
    if(NOT TUNORA_PRECOMPILE_HEADERS)
        return()
    endif()
    get_property(precompiled GLOBAL PROPERTY TUNORA_PRECOMPILED_TARGETS)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
           OR target IN_LIST precompiled)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(compiled FALSE)
        set(headers FALSE)
        set(qml_cache FALSE)
        foreach(source IN LISTS sources)
            if(source MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
                set(qml_cache TRUE)
                set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            elseif(source MATCHES "(/\\.rcc/|(^|/)qrc_|_qmlcache_loader\\.cpp$)")
                set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            elseif(source MATCHES "\\.cpp$")
                set(compiled TRUE)
            elseif(source MATCHES "\\.h$")
                set(headers TRUE)
            endif()
        endforeach()
        if(NOT compiled)
            continue()
        endif()
        if(qml_cache AND TUNORA_GROUP_QML_CACHE)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
            get_target_property(source_dir ${target} SOURCE_DIR)
            foreach(source IN LISTS sources)
                if(NOT source MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
                    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
                    set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
        endif()
        tunora_precompiled_header_for(${target} header)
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
