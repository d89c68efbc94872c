# Build rules shared by every folder of the project.

# Compile settings every target of ours gets: warnings on, the same Qt modules
# (so that one precompiled header serves every library).
add_library(nuvra_settings INTERFACE)
target_compile_options(nuvra_settings INTERFACE -Wall -Wextra -Winvalid-pch)
target_link_libraries(nuvra_settings INTERFACE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

# One precompiled header shared by all libraries; each test binary compiles its
# own (Qt Test defines a per-folder macro that forbids sharing).
set(NUVRA_PCH_HEADERS
    <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>
    <memory> <string> <vector> <functional> <optional>)
file(WRITE ${CMAKE_BINARY_DIR}/nuvra_pch.cpp "// precompiled header holder\n")
add_library(nuvra_pch STATIC ${CMAKE_BINARY_DIR}/nuvra_pch.cpp)
target_link_libraries(nuvra_pch PUBLIC nuvra_settings)
target_precompile_headers(nuvra_pch PRIVATE ${NUVRA_PCH_HEADERS})
set_target_properties(nuvra_pch PROPERTIES AUTOMOC OFF)

set(NUVRA_TEST_PCH_HEADERS ${NUVRA_PCH_HEADERS}
    <QtTest/QtTest> <gtest/gtest.h> <gmock/gmock.h>)

# nuvra_library(<name> [DEPS <targets...>])
# A folder library: every .cpp/.h of the folder except main.cpp; callers add
# their own executables.
function(nuvra_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC nuvra_settings ${ARG_DEPS})
    target_precompile_headers(${name} REUSE_FROM nuvra_pch)
endfunction()

# nuvra_test_folder(<folder> DEPS <targets...>)
# One test binary per tests/ folder, run by CTest on the offscreen platform.
function(nuvra_test_folder folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(_target ${folder}_tests)
    add_executable(${_target} ${_sources})
    target_link_libraries(${_target} PRIVATE nuvra_test_support ${ARG_DEPS})
    target_precompile_headers(${_target} PRIVATE ${NUVRA_TEST_PCH_HEADERS})
    add_test(NAME ${folder} COMMAND ${_target})
    set_tests_properties(${folder} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NUVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};LC_ALL=C.UTF-8"
        TIMEOUT 900)
endfunction()
