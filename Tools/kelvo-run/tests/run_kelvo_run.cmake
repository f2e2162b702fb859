# Runs kelvo-run once and checks what it did; called by CTest with cmake -P.
#   KELVO_RUN  the program
#   ARGS       its arguments, separated by ";"  (quote them in add_test)
#   EXIT       the exit status it must end with
#   EXPECTED   optional: a file whose text standard output must equal
#   STDERR     optional: a text that standard error must contain
#   LAUNCHER   optional: a command that runs it, with its arguments (a memory limit, say)
#   GENERATE   optional: arguments for bench/compositions/generate.py, run first (KIND;N;FOLDER)
#   GENERATOR  with GENERATE: the generator script
#   OUTPUT_FILE optional: where standard output goes instead (/dev/full, say)
#   PIPE       optional: a command that reads standard output instead, ending when it likes (head -c 1)

if(DEFINED GENERATE)
  execute_process(COMMAND python3 ${GENERATOR} ${GENERATE} RESULT_VARIABLE generated)
  if(NOT generated EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} ${GENERATE} failed: ${generated}")
  endif()
endif()

if(DEFINED OUTPUT_FILE)
  execute_process(
    COMMAND ${LAUNCHER} ${KELVO_RUN} ${ARGS}
    RESULT_VARIABLE status
    OUTPUT_FILE ${OUTPUT_FILE}
    ERROR_VARIABLE err)
elseif(DEFINED PIPE)
  execute_process(
    COMMAND ${LAUNCHER} ${KELVO_RUN} ${ARGS}
    COMMAND ${PIPE}
    RESULTS_VARIABLE statuses
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  list(GET statuses 0 status)
else()
  execute_process(
    COMMAND ${LAUNCHER} ${KELVO_RUN} ${ARGS}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
endif()

if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "kelvo-run ${ARGS} exited with ${status}, not ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "kelvo-run ${ARGS} printed\n${out}\ninstead of\n${expected}\nstderr:\n${err}")
  endif()
endif()
if(DEFINED STDERR)
  string(FIND "${err}" "${STDERR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kelvo-run ${ARGS}: standard error lacks \"${STDERR}\":\n${err}")
  endif()
endif()
