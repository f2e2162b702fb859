# Packs an example folder as Example.kelvo and zips that into Example.lattix, then runs kelvo-run on both
# and checks their values against the example's; called by CTest with cmake -P.
#   KELVO_RUN  the program
#   EXAMPLE    the example folder, with its expected-values.jsonl
#   FRAMES     frames to step
#   WORK       a folder of this test's own, made afresh

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Example.kelvo)
file(GLOB members RELATIVE ${EXAMPLE} ${EXAMPLE}/*)
foreach(member ${members})
  if(NOT member MATCHES "^(README.md|expected-values.jsonl)$")
    file(COPY ${EXAMPLE}/${member} DESTINATION ${WORK}/Example.kelvo)
  endif()
endforeach()
execute_process(COMMAND zip -qr Example.lattix Example.kelvo WORKING_DIRECTORY ${WORK} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "zip failed: ${zipped}")
endif()

set(EXIT 0)
set(EXPECTED ${EXAMPLE}/expected-values.jsonl)
foreach(document Example.kelvo Example.lattix)
  set(ARGS -n ${FRAMES} --values - ${WORK}/${document})
  include(${CMAKE_CURRENT_LIST_DIR}/run_kelvo_run.cmake)
endforeach()
file(REMOVE_RECURSE ${WORK})
