# The real program on a real (virtual) display keeps the terminal for warnings and errors: a run that opens
# an example and pictures it writes none of its informational lines (the launch's notes, execution and
# layer-row traces, MIDI set-up) to standard error, while the same run with --verbose does.
# Run as `cmake -DOWN_DISPLAY=... -DPROGRAM=... -DEXAMPLE=... -DOUT=... -P check_quiet_terminal.cmake`.
set(informational "Launch: |Throttled execution update|mapped:|afterInsertion:|ALSA|MidiInAlsa|MIDI client")

function(run_picture stderr_variable)
  execute_process(
    COMMAND ${OWN_DISPLAY} -s "-screen 0 1600x1000x24" ${PROGRAM} ${ARGN} --screenshot ${OUT} ${EXAMPLE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "lattix-loft ${ARGN}: status ${status}\nstdout: ${out}\nstderr: ${err}")
  endif()
  set(${stderr_variable} "${err}" PARENT_SCOPE)
endfunction()

run_picture(quiet)
if(quiet MATCHES "${informational}")
  message(FATAL_ERROR "informational lines on the terminal without --verbose (\"${CMAKE_MATCH_0}\"):\n${quiet}")
endif()

run_picture(verbose --verbose)
if(NOT verbose MATCHES "the design tool is not on this system")
  message(FATAL_ERROR "with --verbose the log is not on the terminal:\n${verbose}")
endif()
