# The operators' package of a Windows build: one ZIP holding one folder,
# idlewarden-<version>-<win32|win64>/, with the files that "The package's
# files" below names: the module, the trace module, the guide, licence,
# operators' changelog and example settings, and hostsim with its demo and
# guide in hostsim/. The build writes them to package-manifest.txt; the
# guide's first section lists them for the operator, and a test
# (release.guide_lists_the_package) fails when the two differ.
#
# Unpacking it changes nothing the module does: there is no Idlewarden.ini
# in it, and the operator makes one by copying the example. Every name
# begins with Idlewarden or lies in hostsim/, so a folder merged into the
# host's overwrites none of the host's files. Text files end in .txt, so
# that Windows opens them with a double-click, and have Windows line ends.
#
#   cmake --build build-win32 --target release_zip
#   -> build-win32/idlewarden-<version>-win32.zip and build-win32/SHA256SUMS
#
# The ZIP is reproducible: the same commit gives the same bytes in any build
# folder (cmake/make_package.cmake says how). Included by the top-level
# CMakeLists.txt for Windows targets only, after the tools.

set(IDLEWARDEN_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where release_zip writes the ZIP and SHA256SUMS")
set(package_texts ${PROJECT_BINARY_DIR}/package-texts)
set(package_manifest)
set(package_targets)

# A built program or DLL, stripped, as DESTINATION/its file name.
function(idlewarden_package_target target destination)
  set(package_manifest "${package_manifest}program|$<TARGET_FILE:${target}>|${destination}/$<TARGET_FILE_NAME:${target}>\n"
      PARENT_SCOPE)
  set(package_targets ${package_targets} ${target} PARENT_SCOPE)
endfunction()

# A text file with Windows line ends (every Notepad shows its lines) as
# PATH in the package.
function(idlewarden_package_text source path)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${package_texts}/${path}" "${text}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  set(package_manifest "${package_manifest}text|${package_texts}/${path}|./${path}\n" PARENT_SCOPE)
endfunction()

# The operators' changelog, made from CHANGELOG.md (cmake/operators_changelog.cmake).
execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                        -DOUTPUT=${PROJECT_BINARY_DIR}/operators-changelog.txt
                        -P ${PROJECT_SOURCE_DIR}/cmake/operators_changelog.cmake RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "CHANGELOG.md gives no operators' changelog")
endif()

# The package's files, in the ZIP's order: one line each.
idlewarden_package_target(idlewarden .)
idlewarden_package_target(idlewarden_trace .)
idlewarden_package_text(${PROJECT_SOURCE_DIR}/package/README.txt Idlewarden-README.txt)
idlewarden_package_text(${PROJECT_SOURCE_DIR}/LICENSE Idlewarden-LICENSE.txt)
idlewarden_package_text(${PROJECT_BINARY_DIR}/operators-changelog.txt Idlewarden-CHANGELOG.txt)
idlewarden_package_text(${PROJECT_SOURCE_DIR}/package/Idlewarden.example.ini Idlewarden.example.ini)
if(TARGET hostsim)
  idlewarden_package_target(hostsim hostsim)
  idlewarden_package_text(${PROJECT_SOURCE_DIR}/examples/arena.scn hostsim/arena.scn)
  idlewarden_package_text(${PROJECT_SOURCE_DIR}/examples/arena.ini hostsim/arena.ini)
  idlewarden_package_text(${PROJECT_SOURCE_DIR}/docs/hostsim.md hostsim/Idlewarden-hostsim.txt)
  idlewarden_package_text(${PROJECT_SOURCE_DIR}/docs/report-demo.svg hostsim/arena-report.svg)
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(package_arch win32)
else()
  set(package_arch win64)
endif()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package-manifest.txt CONTENT "${package_manifest}")

# What goes into the package carries no build path and no time: the build
# folders are mapped to fixed names, and the linker writes no time stamp.
foreach(target ${package_targets} idlewarden_core idlewarden_settings_check idlewarden_trace_core hostsim_core
               hostsim_check hostkit virtual_clock)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=src
                                             -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endforeach()
foreach(target ${package_targets})
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
endforeach()

add_custom_target(
  release_zip
  COMMAND
    ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/package-manifest.txt -DSTRIP=${CMAKE_STRIP}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/package-stage
    -DTOP=idlewarden-${PROJECT_VERSION}-${package_arch} -DOUTPUT_DIR=${IDLEWARDEN_PACKAGE_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/make_package.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/package-manifest.txt
  COMMENT "Packing idlewarden-${PROJECT_VERSION}-${package_arch}.zip"
  VERBATIM)
add_dependencies(release_zip ${package_targets})
