# The program's command line without a display: --help prints the usage on standard output and ends with
# status 0, a usage error names the option on standard error and ends with status 2; neither needs a GUI.
# Run as `cmake -DPROGRAM=... -P check_command_line.cmake`.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})

function(run_program expected_status stdout_pattern stderr_pattern)
  execute_process(COMMAND ${PROGRAM} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "lattix-loft ${ARGN}: status ${status}, expected ${expected_status}\nstdout: ${out}\nstderr: ${err}")
  endif()
  if(NOT out MATCHES "${stdout_pattern}")
    message(FATAL_ERROR "lattix-loft ${ARGN}: standard output does not match ${stdout_pattern}:\n${out}")
  endif()
  if(NOT err MATCHES "${stderr_pattern}")
    message(FATAL_ERROR "lattix-loft ${ARGN}: standard error does not match ${stderr_pattern}:\n${err}")
  endif()
  if(err MATCHES "display")
    message(FATAL_ERROR "lattix-loft ${ARGN}: asked for a display:\n${err}")
  endif()
endfunction()

run_program(0 "Usage: lattix-loft \\[options\\] \\[FILE\\|URL\\.\\.\\.\\].*--screenshot <PATH>.*--verbose" "^$" --help)
run_program(0 "Usage: lattix-loft" "^$" -h some.lattix)
run_program(2 "^$" "^lattix-loft: Unknown option 'no-such-option'\\.\nTry" --no-such-option)
run_program(2 "^$" "Missing value after '--screenshot'" some.lattix --screenshot)
