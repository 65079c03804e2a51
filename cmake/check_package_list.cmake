# Fails unless the operators' guide lists exactly the files of the package,
# as the build's package manifest (cmake/packaging.cmake) has them.
#   cmake -DMANIFEST=build-win32/package-manifest.txt -DGUIDE=package/README.txt
#         -P cmake/check_package_list.cmake
# The guide's list is the first section: each line that starts with two
# blanks and a name names one file (hostsim\x.exe for hostsim/x.exe).
file(STRINGS "${MANIFEST}" entries)
set(packaged)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[^|]*\\|[^|]*\\|(\\./)?" "" path "${entry}")
  list(APPEND packaged "${path}")
endforeach()

file(STRINGS "${GUIDE}" lines)
set(listed)
set(section OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^1\\. WHAT IS IN THIS FOLDER")
    set(section ON)
  elseif(line MATCHES "^[0-9]+\\. ")
    set(section OFF)
  elseif(section AND line MATCHES "^  ([^ ]+)")
    string(REPLACE "\\" "/" path "${CMAKE_MATCH_1}")
    list(APPEND listed "${path}")
  endif()
endforeach()

list(SORT packaged)
list(SORT listed)
if(NOT packaged STREQUAL listed)
  message(FATAL_ERROR "${GUIDE} lists\n  ${listed}\nbut the package holds\n  ${packaged}")
endif()
list(LENGTH packaged count)
message(STATUS "the guide lists the package's ${count} files")
