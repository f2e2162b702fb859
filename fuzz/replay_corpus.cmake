# Replays seeds through a libFuzzer program, as replay_main.cpp does for builds without libFuzzer: each of
# INPUTS is a file, or a folder whose files (not its subfolders) run in name order.
#
#   cmake -DPROGRAM=fuzz_wire "-DINPUTS=folder;file" -P replay_corpus.cmake
set(files "")
foreach(input IN LISTS INPUTS)
  if(IS_DIRECTORY "${input}")
    file(GLOB found LIST_DIRECTORIES false "${input}/*")
    list(SORT found)
    list(APPEND files ${found})
  elseif(EXISTS "${input}")
    list(APPEND files "${input}")
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "replay_corpus: no seeds in ${INPUTS}")
endif()
execute_process(COMMAND "${PROGRAM}" ${files} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "replay_corpus: ${PROGRAM} stopped with ${status}")
endif()
list(LENGTH files count)
message(STATUS "replay_corpus: ${count} seeds ran")
