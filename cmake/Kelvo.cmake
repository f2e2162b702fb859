# One way to declare a library of ours and its test binary.
#
# kelvo_library(NAME <target> [STATIC]
#               INCLUDE_ROOT <dir>          # public include root: headers are included relative to it
#               SOURCES <files...>
#               LINKS <targets...>          # public link dependencies
#               PRIVATE_LINKS <targets...>
#               TESTS <files...>            # GoogleTest sources, one test binary <target>_tests
#               TEST_LINKS <targets...>)

function(kelvo_warnings target)
  kelvo_defer_private_homes()
  # The fuzz build (clang) only reports warnings: the gcc builds are the ones that keep the code clean.
  if(KELVO_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12 reports -Wrestrict on inlined std::string concatenation in optimised builds (GCC bug 105651,
  # a false positive in libstdc++'s own code); keep it a warning there instead of failing the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

function(kelvo_library)
  cmake_parse_arguments(K "STATIC" "NAME;INCLUDE_ROOT" "SOURCES;LINKS;PRIVATE_LINKS;TESTS;TEST_LINKS" ${ARGN})
  if(K_STATIC)
    add_library(${K_NAME} STATIC ${K_SOURCES})
  else()
    add_library(${K_NAME} SHARED ${K_SOURCES})
  endif()
  target_include_directories(${K_NAME} PUBLIC ${K_INCLUDE_ROOT})
  target_link_libraries(${K_NAME} PUBLIC ${K_LINKS} PRIVATE ${K_PRIVATE_LINKS})
  kelvo_warnings(${K_NAME})
  if(K_TESTS AND KELVO_BUILD_TESTS)
    kelvo_test(NAME ${K_NAME}_tests SOURCES ${K_TESTS} LINKS ${K_NAME} ${K_TEST_LINKS})
  endif()
endfunction()

# kelvo_test(NAME <binary> SOURCES <files...> LINKS <targets...>): one GoogleTest binary, one CTest entry.
function(kelvo_test)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LINKS} KelvoTestMain)
  kelvo_warnings(${K_NAME})
  add_test(NAME ${K_NAME} COMMAND ${K_NAME} --gtest_brief=1)
endfunction()

# kelvo_bench(NAME <binary> SOURCES <files...> LINKS <targets...>): one Google Benchmark program.
function(kelvo_bench)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LINKS} benchmark::benchmark benchmark::benchmark_main)
  kelvo_warnings(${K_NAME})
endfunction()

# Every test gets a private home: HOME and the XDG folders point into a folder of the build that the
# fixture test private_homes_reset empties before a run, so no test reads or writes the user's own files.
# (A GoogleTest binary makes a fresh one of its own as well, for runs by hand.) Every directory that
# declares one of our targets gives its tests theirs once the directory is read; a directory with tests
# and no target of ours calls kelvo_defer_private_homes() itself.
function(kelvo_defer_private_homes)
  get_property(deferred DIRECTORY PROPERTY KELVO_PRIVATE_HOMES_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY KELVO_PRIVATE_HOMES_DEFERRED ON)
    cmake_language(DEFER CALL _kelvo_give_private_homes)
  endif()
endfunction()

function(_kelvo_give_private_homes)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set(home "${CMAKE_BINARY_DIR}/test-homes/${test}")
    # A folder the test names itself stays its own.
    get_test_property(${test} ENVIRONMENT environment)
    foreach(entry "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
                  "XDG_CACHE_HOME=${home}/.cache" "XDG_STATE_HOME=${home}/.local/state")
      string(REGEX MATCH "^[A-Z_]+=" variable "${entry}")
      if(NOT environment MATCHES "(^|;)${variable}")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${entry}")
      endif()
    endforeach()
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED kelvo_private_homes)
    set_property(GLOBAL APPEND PROPERTY KELVO_PRIVATE_HOMES "${home}")
  endforeach()
endfunction()

# Called once, at the end of the top directory: the fixture that makes every test's home anew.
function(kelvo_private_homes_reset)
  get_property(homes GLOBAL PROPERTY KELVO_PRIVATE_HOMES)
  set(script "${CMAKE_BINARY_DIR}/reset-test-homes.cmake")
  set(lines "file(REMOVE_RECURSE \"${CMAKE_BINARY_DIR}/test-homes\")\n")
  foreach(home IN LISTS homes)
    string(APPEND lines "file(MAKE_DIRECTORY \"${home}/.config\" \"${home}/.local/share\" \"${home}/.local/state\" \"${home}/.cache\")\n")
  endforeach()
  file(WRITE "${script}" "${lines}")
  add_test(NAME private_homes_reset COMMAND ${CMAKE_COMMAND} -P "${script}")
  set_tests_properties(private_homes_reset PROPERTIES FIXTURES_SETUP kelvo_private_homes)
endfunction()

# A unity build (KELVO_UNITY_BUILD) compiles a target's sources a few at a time as one translation unit, which
# about halves the time a cold build takes. The sources of these targets define helpers of the same name at
# file scope, so they build one by one.
set(KELVO_SEPARATE_SOURCE_TARGETS
    Dispatch_tests Gatepass Gatepass_tests Groundwork Groundwork_tests Paneware_tests Patchcore
    Patchcore_tests Quiltwork Quiltwork_tests Usagelog_tests Viewforge ViewforgeVideo Viewforge_tests Wireform
    Wireform_tests WorkbenchDocument_tests WorkbenchEditor WorkbenchEditorCommands WorkbenchEditor_tests
    WorkbenchLayerHierarchy WorkbenchLayerHierarchy_tests WorkbenchModelController_tests WorkbenchModel_tests
    WorkbenchOperations WorkbenchPatchPicker_tests WorkbenchPortConfiguration WorkbenchRecording
    WorkbenchRemoteDevices_tests WorkbenchResources WorkbenchSharedViews WorkbenchSharedViews_tests
    WorkbenchSharing_tests WorkbenchSystemMakerView WorkbenchSystemWindow WorkbenchValues
    WorkbenchValues_tests WorkbenchViewer_tests
)

# Called once, at the end of the top directory.
function(kelvo_separate_sources)
  foreach(target IN LISTS KELVO_SEPARATE_SOURCE_TARGETS)
    if(TARGET ${target})
      set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
