# Packs the files of MANIFEST (lines "program|source|path" or
# "text|source|path", made by cmake/packaging.cmake) into OUTPUT_DIR/TOP.zip,
# one folder TOP, and writes OUTPUT_DIR/SHA256SUMS for every
# idlewarden-*.zip there.
#   cmake -DMANIFEST=file -DSTRIP=program -DSOURCE_DIR=dir -DSTAGE=dir -DTOP=name -DOUTPUT_DIR=dir
#         -P cmake/make_package.cmake
#
# The same commit gives the same bytes in any build folder, with nothing set
# in the environment: every file's time is the commit's (the time of the
# source tree's last commit; SOURCE_DATE_EPOCH overrides it), a program keeps
# the linker's empty PE time stamp through the strip (strip -p: without it,
# strip writes the time it runs, and a checksum over that), its permissions
# are fixed, the entries come in the manifest's order, and the ZIP holds no
# extra fields (no owners, no access times; Info-ZIP's zip -X, with times in
# UTC).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch)
    message(FATAL_ERROR "no time for the package's files: set SOURCE_DATE_EPOCH, or build from a git checkout")
  endif()
endif()
find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "packing needs Info-ZIP's zip (Debian package zip)")
endif()

file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${MANIFEST} entries)
set(paths)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 kind)
  list(GET entry 1 source)
  list(GET entry 2 path)
  cmake_path(NORMAL_PATH path)
  set(copy ${STAGE}/${TOP}/${path})
  get_filename_component(folder ${copy} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${source} ${copy})
  if(kind STREQUAL "program")
    execute_process(COMMAND ${STRIP} -p ${copy} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot strip ${copy}")
    endif()
    file(CHMOD ${copy} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                   WORLD_EXECUTE)
  else()
    file(CHMOD ${copy} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  execute_process(COMMAND touch -d @${epoch} ${copy})
  list(APPEND paths ${TOP}/${path})
endforeach()

set(zip ${OUTPUT_DIR}/${TOP}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 ${zip} ${paths}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zip could not make ${zip}")
endif()

file(GLOB zips RELATIVE ${OUTPUT_DIR} ${OUTPUT_DIR}/idlewarden-*.zip)
list(SORT zips)
set(sums)
foreach(name IN LISTS zips)
  file(SHA256 ${OUTPUT_DIR}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT_DIR}/SHA256SUMS "${sums}")
list(LENGTH paths count)
message(STATUS "${zip}: ${count} files in ${TOP}/; SHA256SUMS written")
