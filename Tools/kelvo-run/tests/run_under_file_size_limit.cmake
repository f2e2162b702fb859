# Runs kelvo-run under a file-size limit of 100 KB, as `ulimit -f 100` sets it: unpacking an archive with a
# larger member fails with status 3 and an output that outgrows the limit with status 1, each said in
# words, as for a full disk (not killed by SIGXFSZ); called by CTest with cmake -P.
#   KELVO_RUN  the program
#   EXAMPLE    an example folder to pack, with a large member added
#   LAYERS     an example whose layers outgrow the limit in a few hundred frames
#   WORK       a folder of this test's own, made afresh

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Large.kelvo/resources)
file(GLOB members RELATIVE ${EXAMPLE} ${EXAMPLE}/*)
foreach(member ${members})
  if(NOT member MATCHES "^(README.md|expected-values.jsonl)$")
    file(COPY ${EXAMPLE}/${member} DESTINATION ${WORK}/Large.kelvo)
  endif()
endforeach()
string(REPEAT "0123456789abcdef" 20000 large)
file(WRITE ${WORK}/Large.kelvo/resources/large.txt "${large}")
execute_process(COMMAND zip -qr Large.lattix Large.kelvo WORKING_DIRECTORY ${WORK} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "zip failed: ${zipped}")
endif()
file(REMOVE_RECURSE ${WORK}/Large.kelvo)

set(LAUNCHER prlimit --fsize=102400)
set(ARGS -n 2 --values - ${WORK}/Large.lattix)
set(EXIT 3)
set(STDERR "large.txt\": File too large")
include(${CMAKE_CURRENT_LIST_DIR}/run_kelvo_run.cmake)

set(ARGS -n 300 --layers ${WORK}/layers.jsonl ${LAYERS})
set(EXIT 1)
set(STDERR "kelvo-run: could not write ${WORK}/layers.jsonl")
include(${CMAKE_CURRENT_LIST_DIR}/run_kelvo_run.cmake)
file(REMOVE_RECURSE ${WORK})
