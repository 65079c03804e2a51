# Plays a scenario twice, with and without --report, and holds the page to
# the transcript:
# - the same transcript and exit code with the page as without it;
# - the page refers to nothing outside itself;
# - its table of what the module sent holds the transcript's lines of the
#   module, each with its time, in order, and nothing else;
# - every player whom the module sent "*spec" has a spectated mark in the
#   lane of that bot's timeline, and every player it sent anything has a lane;
# - the summary counts the warnings and dry-run lines of the transcript.
#   -DHOSTSIM=path -DMODULE=path -DSCENARIO=file -DWORK=dir [-DEMULATOR=program]
#   [-DEXIT=N] (default 0)   [-DMATCH=regex@@regex...] the page must match each
#   [-DGENERATE=script] the scenario is first written by `bash script`
#   [-DMAX_BYTES=N] the page's budget
if(NOT DEFINED EXIT)
  set(EXIT 0)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(GENERATE)
  execute_process(COMMAND bash ${GENERATE} OUTPUT_FILE ${SCENARIO} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${GENERATE} failed: ${rc}")
  endif()
endif()

function(play name)
  execute_process(COMMAND ${EMULATOR} ${HOSTSIM} --module ${MODULE} --clean --quiet --no-color --strict-records
                          ${ARGN} ${SCENARIO}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # A Windows build ends its lines with CR LF.
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REGEX REPLACE "hostsim: (module|work directory) [^\n]*\n" "" out "${out}")
  set(${name}_rc ${rc} PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()
play(plain)
play(drawn --report ${WORK}/page.html)
if(NOT plain_rc STREQUAL drawn_rc OR NOT plain_out STREQUAL drawn_out OR NOT plain_err STREQUAL drawn_err)
  message("---- without a report (exit ${plain_rc}):\n${plain_out}${plain_err}\n---- with one (exit ${drawn_rc}):\n${drawn_out}${drawn_err}")
  message(FATAL_ERROR "the report changed the run")
endif()
if(NOT plain_rc STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit ${plain_rc}, not ${EXIT}:\n${plain_out}${plain_err}")
endif()
file(READ ${WORK}/page.html page)
file(SIZE ${WORK}/page.html bytes)
if(MAX_BYTES AND bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "the page is ${bytes} bytes, over its budget of ${MAX_BYTES}")
endif()
string(REPLACE "@@" ";" patterns "${MATCH}")
foreach(pattern IN LISTS patterns)
  if(NOT page MATCHES "${pattern}")
    message(FATAL_ERROR "the page does not match ${pattern}")
  endif()
endforeach()

# Nothing outside the page: no attribute that loads or links anything but a
# place in the page, no CSS that fetches.
if(page MATCHES "[ \t\n](src|href|xlink:href|action|formaction|poster|srcset|data|background)=\"[^#]"
   OR page MATCHES "url\\([^#]" OR page MATCHES "@import" OR page MATCHES "<(link|iframe|object|embed|img|base)[ >]")
  message(FATAL_ERROR "the page refers to something outside itself: ${CMAKE_MATCH_0}")
endif()

# The text as HTML writes it.
function(escaped text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "'" "&#39;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The transcript's lines of the module, as the page's rows must hold them.
# Semicolons and square brackets, which CMake's lists read, are kept out of
# them and put back in each item.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
function(unlisted text out)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open}" "[" text "${text}")
  string(REPLACE "${close}" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(REPLACE ";" "${semicolon}" transcript "${plain_out}")
string(REPLACE "[" "${open}" transcript "${transcript}")
string(REPLACE "]" "${close}" transcript "${transcript}")
string(REPLACE "\n" ";" lines "${transcript}")
set(rows "")
set(n 0)
set(warned 0)
set(dry_run 0)
set(bots_and_names "")
foreach(item IN LISTS lines)
  unlisted("${item}" line)
  if(NOT line MATCHES "^\\[([0-9:]+)\\] (bot ([0-9]+) [^\n]*)$")
    continue()
  endif()
  set(time "${CMAKE_MATCH_1}")
  set(bot "${CMAKE_MATCH_3}")
  escaped("${CMAKE_MATCH_2}" text)
  string(APPEND rows "<tr id=\"m${n}\"><td>${time}</td><td>${text}</td></tr>\n")
  math(EXPR n "${n} + 1")
  if(line MATCHES "\\): You will be spectated in ")
    math(EXPR warned "${warned} + 1")
  elseif(line MATCHES " log: Idlewarden: would (warn|spectate) ")
    math(EXPR dry_run "${dry_run} + 1")
  endif()
  if(item MATCHES "^${open}[0-9:]+${close} bot [0-9]+ → (.*) \\(ident [0-9]+\\): ([^\n]*)$")
    set(spec OFF)
    if(CMAKE_MATCH_2 STREQUAL "*spec")
      set(spec ON)
    endif()
    list(APPEND bots_and_names "${bot}|${spec}|${CMAKE_MATCH_1}")
  endif()
endforeach()
# The part of `text` from the first `head` (or the line after it, with
# NEXT_LINE) to the first `tail` after that; empty when `head` is missing.
function(cut text head tail out)
  string(FIND "${text}" "${head}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  if(ARGN STREQUAL "NEXT_LINE")
    string(FIND "${text}" "\n" at)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" ${at} -1 text)
  endif()
  string(FIND "${text}" "${tail}" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

cut("${page}" "<table class=\"messages\">" "</table>" table NEXT_LINE)
if(NOT table STREQUAL rows)
  message(FATAL_ERROR "the page's messages are not the transcript's:\n---- page:\n${table}\n---- transcript:\n${rows}")
endif()

# The summary counts the warnings and dry-run lines that the transcript shows.
if(NOT page MATCHES "<li>warnings sent: ${warned}</li><li>dry-run lines [(]would warn, would spectate[)]: ${dry_run}</li>")
  message(FATAL_ERROR "the page's summary does not count ${warned} warnings and ${dry_run} dry-run lines")
endif()

# Lanes and spectated marks, bot by bot; a lane is one line of the page.
list(REMOVE_DUPLICATES bots_and_names)
foreach(entry IN LISTS bots_and_names)
  string(REGEX MATCH "^([0-9]+)\\|(ON|OFF)\\|(.*)$" _ "${entry}")
  set(bot ${CMAKE_MATCH_1})
  set(spec ${CMAKE_MATCH_2})
  unlisted("${CMAKE_MATCH_3}" name)
  escaped("${name}" name)
  cut("${page}" "<svg class=\"timeline\" data-bot=\"${bot}\"" "</svg>" chart)
  cut("${chart}" "<g class=\"lane\" data-player=\"${name}\"" "\n" lane)
  if(lane STREQUAL "")
    message(FATAL_ERROR "bot ${bot}'s timeline has no lane for ${name}")
  endif()
  if(spec AND NOT lane MATCHES "class=\"mark spectated\"")
    message(FATAL_ERROR "the module spectated ${name} on bot ${bot}, but the lane has no mark:\n${lane}")
  endif()
endforeach()
