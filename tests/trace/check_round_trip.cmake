# Plays a scenario with hostsim twice, against the module and against the
# trace module in its place, and wants the same transcript; then plays the
# trace that was written against REPLAY_MODULE.
#   -DHOSTSIM=path -DMODULE=path -DTRACE_MODULE=path -DSCENARIO=file -DWORK=dir
#   [-DEMULATOR=program]
#   [-DREPLAY_MODULE=path -DREPLAY_EXIT=N -DREPLAY_MATCH=regex]  (default: MODULE, 0)
#   [-DUNWRITABLE=ON]  a file named idlewarden-traces stands where the folder
#                      would go: no trace, and the same transcript but for
#                      one line in the host's log that says so
#   [-DANONYMIZE="Name1|Name2"]  the trace's anonymized copy holds none of
#                      these names and plays as the trace does
#   [-DCRLF=ON]        the trace's lines end with CR LF, as the Windows build
#                      writes them, before it is replayed (and anonymized:
#                      the copy keeps them)
# WORK is emptied first; the runs happen in WORK/plain and WORK/traced.
if(NOT DEFINED REPLAY_MODULE)
  set(REPLAY_MODULE ${MODULE})
endif()
if(NOT DEFINED REPLAY_EXIT)
  set(REPLAY_EXIT 0)
endif()
# How FILE ends its lines: "crlf", "lf" or "mixed", from its bytes (a text
# read drops CRs).
function(line_ends file result)
  file(READ ${file} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REGEX MATCHALL "0a " lf "${bytes}")
  string(REGEX MATCHALL "0d 0a " crlf "${bytes}")
  list(LENGTH lf lf)
  list(LENGTH crlf crlf)
  if(crlf EQUAL 0)
    set(${result} lf PARENT_SCOPE)
  elseif(crlf EQUAL lf)
    set(${result} crlf PARENT_SCOPE)
  else()
    set(${result} mixed PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/plain ${WORK}/traced)
if(UNWRITABLE)
  file(WRITE ${WORK}/traced/idlewarden-traces "a file")
endif()

# One run; the transcript with the lines that name the module file or the
# work directory made alike.
function(play name module)
  execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --module ${module} --workdir ${WORK}/${name} --keep --no-color
                          --strict-records ${SCENARIO}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "${WORK}/${name}" "WORK" text "${out}${err}")
  # Under Wine the work directory shows as a Windows path on drive Z:.
  string(REPLACE "/" "\\" windows_work "Z:${WORK}/${name}")
  string(REPLACE "${windows_work}" "WORK" text "${text}")
  string(REGEX REPLACE "hostsim: module [^\n]*\n" "" text "${text}")
  set(${name}_rc ${rc} PARENT_SCOPE)
  set(${name}_text "${text}" PARENT_SCOPE)
endfunction()
play(plain ${MODULE})
play(traced ${TRACE_MODULE})
set(compared "${traced_text}")
if(UNWRITABLE)
  set(said "[^\n]*log: Idlewarden trace: cannot write a trace in WORK.idlewarden-traces; events reach the module unrecorded\n")
  # (Counted by a marker: the line holds a ";", which would split a list.)
  string(REGEX REPLACE "${said}" "<said>" marked "${traced_text}")
  string(REGEX MATCHALL "<said>" lines "${marked}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message("${traced_text}")
    message(FATAL_ERROR "the host's log says ${count} times that the trace cannot be written, not once")
  endif()
  string(REPLACE "<said>" "" compared "${marked}")
  # The summary counts that line among the messages.
  if(compared MATCHES "messages sent: ([0-9]+) [(]([0-9]+) chat, ([0-9]+) log[)]")
    math(EXPR all "${CMAKE_MATCH_1} - 1")
    math(EXPR logs "${CMAKE_MATCH_3} - 1")
    string(REPLACE "${CMAKE_MATCH_0}" "messages sent: ${all} (${CMAKE_MATCH_2} chat, ${logs} log)" compared
                   "${compared}")
  endif()
endif()
if(NOT plain_rc STREQUAL traced_rc OR NOT plain_text STREQUAL compared)
  message("---- with the module (exit ${plain_rc}):\n${plain_text}\n---- with the trace module (exit ${traced_rc}):\n${traced_text}")
  message(FATAL_ERROR "the trace module changed what the host saw")
endif()

file(GLOB_RECURSE traces ${WORK}/traced/*.scn)
if(UNWRITABLE)
  file(READ ${WORK}/traced/idlewarden-traces kept)
  if(traces OR NOT kept STREQUAL "a file")
    message(FATAL_ERROR "a trace was written where none can be: ${traces}")
  endif()
  return()
endif()
list(LENGTH traces count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one trace, found ${count}: ${traces}")
endif()
if(CRLF)
  file(READ ${traces} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${traces} "${text}")
  line_ends(${traces} ends)
  if(NOT ends STREQUAL "crlf")
    message(FATAL_ERROR "the trace could not be given CR LF line ends: ${ends}")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --module ${REPLAY_MODULE} --clean --no-color --strict-records ${traces}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "${REPLAY_EXIT}" OR (DEFINED REPLAY_MATCH AND NOT "${out}${err}" MATCHES "${REPLAY_MATCH}"))
  message("${out}${err}")
  message(FATAL_ERROR "the replay of ${traces} ended with exit code ${rc}, expected ${REPLAY_EXIT}")
endif()

if(DEFINED ANONYMIZE)
  execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --anonymize ${traces} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(REGEX REPLACE "[.]scn$" "-anonymized.scn" copy "${traces}")
  if(NOT rc STREQUAL "0" OR NOT EXISTS ${copy})
    message(FATAL_ERROR "hostsim --anonymize ended with exit code ${rc}: ${out}${err}")
  endif()
  file(READ ${copy} text)
  # The copy ends its lines as the trace does.
  line_ends(${traces} trace_ends)
  line_ends(${copy} copy_ends)
  if(NOT copy_ends STREQUAL trace_ends OR copy_ends STREQUAL "mixed")
    message(FATAL_ERROR "line ends: ${trace_ends} in the trace, ${copy_ends} in the anonymized copy")
  endif()
  string(REPLACE "|" ";" names "${ANONYMIZE}")
  foreach(name IN LISTS names)
    string(FIND "${text}" "${name}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the anonymized copy still holds \"${name}\":\n${text}")
    endif()
  endforeach()
  execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --module ${REPLAY_MODULE} --clean --no-color --strict-records ${copy}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${REPLAY_EXIT}")
    message("${out}${err}")
    message(FATAL_ERROR "the anonymized copy ended with exit code ${rc}, expected ${REPLAY_EXIT}")
  endif()
endif()
