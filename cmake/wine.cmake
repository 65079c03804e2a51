# The test programs of a Windows cross build run under Wine: the build's
# CMAKE_CROSSCOMPILING_EMULATOR is `wine-run` in the build directory (made
# from cmake/wine-run.sh.in), which starts one program with wine64 (64-bit
# builds) or 32-bit Wine (32-bit builds). Included by the top-level
# CMakeLists.txt before any target exists, for a Windows build on a Unix
# machine. An emulator given on the command line wins; without Wine there is
# none, and no tests are registered.
if(DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(launcher wine64)
else()
  set(launcher wine)
endif()
# Debian keeps the two loaders in /usr/lib/wine; /usr/bin/wine only picks one.
find_program(IDLEWARDEN_WINE NAMES ${launcher} PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(IDLEWARDEN_WINE NAMES ${launcher})
if(NOT IDLEWARDEN_WINE)
  message(STATUS "No ${launcher} found: the tests of this Windows build are not registered")
  return()
endif()
get_filename_component(wine_folder ${IDLEWARDEN_WINE} DIRECTORY)
set(IDLEWARDEN_WINESERVER ${wine_folder}/wineserver)
set(IDLEWARDEN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
message(STATUS "Tests run under ${IDLEWARDEN_WINE}")
