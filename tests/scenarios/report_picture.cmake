# The picture in the guides: the timeline of the demo's report page, as an
# SVG file of its own (docs/report-demo.svg), with the page's style.
#
# Checks that the picture is the one the demo draws now (the test
# report.guide_picture); with -DUPDATE=ON writes it instead:
#   cmake -DHOSTSIM=build/hostsim -DMODULE=build/idlewarden.so -DUPDATE=ON -P tests/scenarios/report_picture.cmake
#   -DHOSTSIM=path -DMODULE=path [-DEMULATOR=program] [-DWORK=dir] [-DUPDATE=ON]
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(picture ${source}/docs/report-demo.svg)
if(NOT WORK)
  set(WORK ${CMAKE_CURRENT_BINARY_DIR}/report-picture)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --module ${MODULE} --clean --quiet --no-color --report
                        ${WORK}/demo.html ${source}/examples/arena.scn
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "the demo failed (${rc}): ${err}")
endif()
file(READ ${WORK}/demo.html page)
string(FIND "${page}" "<style>" style_at)
string(FIND "${page}" "</style>" style_end)
math(EXPR style_length "${style_end} + 8 - ${style_at}")
string(SUBSTRING "${page}" ${style_at} ${style_length} style)
string(FIND "${page}" "<svg class=\"timeline\"" chart_at)
string(SUBSTRING "${page}" ${chart_at} -1 chart)
string(FIND "${chart}" "</svg>" chart_end)
string(SUBSTRING "${chart}" 0 ${chart_end} chart)
# An SVG file names its namespace; the page's style comes first.
string(REGEX REPLACE "^<svg class=\"timeline\"" "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\"" chart
       "${chart}")
string(FIND "${chart}" ">" open_end)
math(EXPR open_end "${open_end} + 1")
string(SUBSTRING "${chart}" 0 ${open_end} open)
string(SUBSTRING "${chart}" ${open_end} -1 body)
set(drawn "${open}\n<title>The demo's session (examples/arena.scn), as hostsim --report draws it</title>\n${style}\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>${body}</svg>\n")
if(UPDATE)
  file(WRITE ${picture} "${drawn}")
  message(STATUS "wrote ${picture}")
  return()
endif()
file(READ ${picture} committed)
if(NOT committed STREQUAL drawn)
  file(WRITE ${WORK}/report-demo.svg "${drawn}")
  message(FATAL_ERROR "docs/report-demo.svg is not what the demo draws now (${WORK}/report-demo.svg); make it again:\n"
                      "  cmake -DHOSTSIM=build/hostsim -DMODULE=build/idlewarden.so -DUPDATE=ON -P tests/scenarios/report_picture.cmake")
endif()
