# The program starts without the web engine: neither it nor a library it loads at start needs Qt WebEngine
# (or the Qt Quick it brings), which would make an OpenGL context before the first window of every start.
# The documentation window and the login page load their web modules when first shown.
# Run as `cmake -DPROGRAM=... -P check_start_without_web_engine.cmake`.
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE libraries ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM}: status ${status}\n${err}")
endif()
string(REGEX MATCHALL "libQt6(WebEngine|Quick|Qml)[A-Za-z]*\\.so" loaded "${libraries}")
if(loaded)
  list(REMOVE_DUPLICATES loaded)
  message(FATAL_ERROR "lattix-loft loads at start: ${loaded}")
endif()
