# kelvo-run on an example saved as a ".kelvo" package and as a ".lattix" archive made by the zip program
# (the package under one top-level folder, as a file manager zips it): the values must be those of the
# example folder itself.
foreach(example_and_frames counter_toggle:12)
  string(REPLACE ":" ";" parts ${example_and_frames})
  list(GET parts 0 example)
  list(GET parts 1 frames)
  add_test(NAME kelvo_run_packaged_example_${example}
    COMMAND ${CMAKE_COMMAND} -DKELVO_RUN=$<TARGET_FILE:kelvo-run> -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/${example}
      -DFRAMES=${frames} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/packaged_${example}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_packaged_example.cmake)
endforeach()
# Under a file-size limit an unpacked member and an output that outgrow it are failed writes, told as for a
# full disk, not the death of the process by SIGXFSZ.
add_test(NAME kelvo_run_reports_a_file_size_limit
  COMMAND ${CMAKE_COMMAND} -DKELVO_RUN=$<TARGET_FILE:kelvo-run> -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/counter_toggle
    -DLAYERS=${PROJECT_SOURCE_DIR}/examples/grid -DWORK=${CMAKE_CURRENT_BINARY_DIR}/file_size_limit
    -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_under_file_size_limit.cmake)
