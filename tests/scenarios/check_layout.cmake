# Runs a copy of hostsim laid out as the Windows package lays it out:
# hostsim in DIR/hostsim/, the module file (when MODULE is given) in DIR,
# and no --module on the command line.
#   -DHOSTSIM=path -DDIR=scratch [-DMODULE=path] and check_run.cmake's arguments
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/hostsim)
file(COPY ${HOSTSIM} DESTINATION ${DIR}/hostsim)
if(DEFINED MODULE)
  file(COPY ${MODULE} DESTINATION ${DIR})
endif()
get_filename_component(program ${HOSTSIM} NAME)
set(HOSTSIM ${DIR}/hostsim/${program})
include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)
