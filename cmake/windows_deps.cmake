# The libraries of zodader-cli.exe and of the unit tests for the mingw-w64 build,
# all from Debian packages and all linked statically (the programs are single
# files):
#   zlib        libz-mingw-w64-dev
#   CLI11       libcli11-dev (header-only: its headers are copied into the build
#               tree, since /usr/include itself must not reach the cross compiler)
#   libspng     no mingw-w64 package: its Debian source package, unpacked into
#               /usr/src/libspng by .ci/install-deps, compiled here
#   GoogleTest  googletest (its sources in /usr/src/googletest)

find_library(ZODADER_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(ZODADER_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(zodader_zlib INTERFACE)
target_include_directories(zodader_zlib SYSTEM INTERFACE ${ZODADER_MINGW_ZLIB_INCLUDE})
target_link_libraries(zodader_zlib INTERFACE ${ZODADER_MINGW_ZLIB})

find_path(ZODADER_CLI11_HEADERS CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(ZODADER_CLI11_COPY ${PROJECT_BINARY_DIR}/mingw-cli11)
file(COPY ${ZODADER_CLI11_HEADERS}/CLI DESTINATION ${ZODADER_CLI11_COPY})
add_library(zodader_cli11 INTERFACE)
target_include_directories(zodader_cli11 SYSTEM INTERFACE ${ZODADER_CLI11_COPY})
add_library(CLI11::CLI11 ALIAS zodader_cli11)

set(ZODADER_SPNG_SOURCE /usr/src/libspng CACHE PATH "The libspng source tree (Debian source package)")
if(NOT EXISTS ${ZODADER_SPNG_SOURCE}/spng/spng.c)
  message(FATAL_ERROR "libspng's source is not at ${ZODADER_SPNG_SOURCE}: run .ci/install-deps "
                      "(it unpacks Debian's source package there)")
endif()
add_library(zodader_spng STATIC ${ZODADER_SPNG_SOURCE}/spng/spng.c)
target_compile_definitions(zodader_spng PUBLIC SPNG_STATIC)
target_include_directories(zodader_spng SYSTEM PUBLIC ${ZODADER_SPNG_SOURCE}/spng)
target_link_libraries(zodader_spng PUBLIC zodader_zlib)
# Not our code: its own warnings are not ours to fix.
target_compile_options(zodader_spng PRIVATE -w)

if(ZODADER_BUILD_TESTS)
  find_path(ZODADER_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZODADER_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
