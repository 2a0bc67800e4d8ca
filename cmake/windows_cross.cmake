# Used only when cross-building for Windows on Debian. Debian's packages hold
# the host's builds of the libraries, so the Windows build takes them from
# their sources, and runs what it builds through Wine.
include(FetchContent)

if(VARNEL_BUILD_TESTS)
  # Debian's googletest package ships the sources, built here for the target.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest
    SOURCE_DIR /usr/src/googletest
    OVERRIDE_FIND_PACKAGE
  )
  FetchContent_MakeAvailable(GTest)
endif()

# CLI11 is header-only, but its package config names /usr/include, whose host
# headers must not reach the cross compiler: the target sees a copy of its
# headers alone.
set(VARNEL_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11/include)
file(COPY /usr/include/CLI DESTINATION ${VARNEL_CLI11_INCLUDE})
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/cli11-config.cmake
  "if(NOT TARGET CLI11::CLI11)\n"
  "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
  "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VARNEL_CLI11_INCLUDE})\n"
  "endif()\n"
)

# Tests run through Wine in a prefix of their own inside the build directory.
find_program(VARNEL_WINE NAMES wine wine64)
if(VARNEL_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(VARNEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
