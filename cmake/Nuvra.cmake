# Build rules shared by every folder of the project.

# Compile settings every target of ours gets: warnings on, the same Qt modules
# (so that one precompiled header serves every library).
add_library(nuvra_settings INTERFACE)
target_compile_options(nuvra_settings INTERFACE -Wall -Wextra -Winvalid-pch)
target_link_libraries(nuvra_settings INTERFACE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

# Two precompiled headers for the whole build: this one, shared by every library
# and program, and the test one (NUVRA_TEST_PCH_HEADERS), compiled once by
# nuvra_test_support and shared by every test binary. Each .gch is some 300 MB
# and a clean build on a 2-core machine has little time to spare: a target
# that compiles a precompiled header of its own needs a reason written here.
# A target that reuses one must keep the compile options and definitions the
# header was built with (a definition that the headers do not mention, such
# as a path to a helper program, is fine); -Winvalid-pch turns a mismatch
# into a warning, and the build must stay free of warnings. (QtTest's headers
# test QT_NETWORK_LIB: a library that links Qt6::Network makes its test binary
# differ; add Qt6::Network to nuvra_settings then, for every target.)
#
# No unity build (UNITY_BUILD): the files of one folder define file-local
# helpers and fixtures with the same names (e.g. alias() or copiacarpeta() in
# several tests), which is fine and must stay fine as files are added.
# The whole Qt modules stay in the header: a list of single classes would save
# some 0.3 s per file, but a file that forgot an #include of its own would
# then stop compiling, and branches written against the whole modules land
# every day.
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

# Qt Test for our test binaries, with the same definitions in every folder.
# Qt6::Test defines QT_TESTCASE_SOURCEDIR/QT_TESTCASE_BUILDDIR as the folder of
# each target, and QtTest's headers test them, so no two test binaries could
# share a precompiled header (each compiled its own, about 330 MB, on every
# clean build). Here they name tests/ of the source and of the build tree
# instead; QFINDTESTDATA therefore looks relative to tests/. Fixtures are found
# with testsupport::sourceDir() (NUVRA_SOURCE_DIR, set by CTest).
add_library(nuvra_qttest INTERFACE)
target_link_libraries(nuvra_qttest INTERFACE $<LINK_ONLY:Qt6::Test> Qt6::Core)
target_include_directories(nuvra_qttest SYSTEM INTERFACE
    $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(nuvra_qttest INTERFACE QT_TESTLIB_LIB
    QT_TESTCASE_BUILDDIR="${CMAKE_BINARY_DIR}/tests"
    QT_TESTCASE_SOURCEDIR="${PROJECT_SOURCE_DIR}/tests")

# What the code of a test binary is compiled with: GoogleTest, Qt Test and no
# optimisation. The libraries under test keep the build type's flags; test code
# gains nothing from them and compiles in two thirds of the time without (the
# code generation of GoogleTest's and Qt's templates is most of it). Work that
# must run fast belongs in a library. nuvra_test_support links this and builds
# the test precompiled header with it; a test program with a main() of its own
# links this too and reuses that header.
add_library(nuvra_test_settings INTERFACE)
target_link_libraries(nuvra_test_settings INTERFACE
    nuvra_settings nuvra_qttest GTest::gtest GTest::gmock)
target_compile_options(nuvra_test_settings INTERFACE -O0)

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
    target_precompile_headers(${_target} REUSE_FROM nuvra_test_support)
    add_test(NAME ${folder} COMMAND ${_target})
    set_tests_properties(${folder} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NUVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};LC_ALL=C.UTF-8"
        TIMEOUT 900)
endfunction()
