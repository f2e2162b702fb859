# The real program started without a display (neither DISPLAY nor WAYLAND_DISPLAY, no Wayland socket) on a
# document, on nothing and for a picture: it says so in one line on standard error and ends with status 1,
# instead of the toolkit's abort (status 134) and its advice to reinstall. Run as
# `cmake -DPROGRAM=... -DWORK=... -P check_no_display.cmake`.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
unset(ENV{XDG_SESSION_TYPE})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/home)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{HOME} ${WORK}/home)
file(WRITE ${WORK}/a.lattix "")

foreach(arguments "${WORK}/a.lattix" "" "--screenshot;${WORK}/out.png;${WORK}/a.lattix")
  execute_process(COMMAND ${PROGRAM} --new-instance ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT status STREQUAL "1")
    message(FATAL_ERROR "lattix-loft ${arguments} without a display: status ${status}, expected 1\nstderr: ${err}")
  endif()
  if(NOT err MATCHES "^lattix-loft: no display is available[^\n]*\n$")
    message(FATAL_ERROR "lattix-loft ${arguments} without a display: standard error is not one line saying so:\n${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "lattix-loft ${arguments} without a display wrote on standard output:\n${out}")
  endif()
endforeach()
