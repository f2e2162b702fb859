# One way to declare a library of ours and its test binary.
#
# kelvo_library(NAME <target> [STATIC]
#               INCLUDE_ROOT <dir>          # public include root: headers are included relative to it
#               SOURCES <files...>
#               LINKS <targets...>          # public link dependencies
#               PRIVATE_LINKS <targets...>
#               TESTS <files...>            # GoogleTest sources, one test binary <target>_tests
#               TEST_LINKS <targets...>)

include(KelvoPch)

function(kelvo_warnings target)
  kelvo_defer_private_homes()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12 reports -Wrestrict, -Wstringop-overflow, -Wstringop-overread and -Warray-bounds on inlined
  # std::string concatenation in optimised builds (GCC bug 105651 and its kin: false positives in
  # libstdc++'s own code, which come and go with the inliner's choices); keep them warnings there instead
  # of failing the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      target_compile_options(${target} PRIVATE -Wno-error=stringop-overflow -Wno-error=stringop-overread
                                               -Wno-error=array-bounds)
    endif()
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
  kelvo_test_code_options(${K_NAME})
  add_test(NAME ${K_NAME} COMMAND ${K_NAME} --gtest_brief=1)
endfunction()

# kelvo_bench(NAME <binary> SOURCES <files...> LINKS <targets...>): one Google Benchmark program, whose
# run fails when a broken invariant is logged (bench/bench_faults.h; a source with a main of its own calls
# it as bench/bench_main.cpp does).
function(kelvo_bench)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LINKS} benchmark::benchmark KelvoBenchMain KelvoBenchFaults)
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

# A unity build (KELVO_UNITY_BUILD) compiles a target's sources eight at a time as one translation unit, which
# about halves the time a cold build takes. These sources define something at file scope under a name that
# another source of their target uses too, so they are compiled alone. (A source added to a target shifts
# the groups after it: when a unity build then fails on a name defined twice, rename one or list it here.)
set(KELVO_SEPARATE_SOURCES
  Editor/Analytics/tests/KEMixpanelAnalyticsDestination_test.cpp
  Editor/Analytics/tests/KEPackageAnalyticsSenders_test.cpp
  Editor/Editor/Document/tests/KEUndoManager_test.cpp
  Editor/Editor/Editor/KEEditorViewController+Pasteboard.cpp
  Editor/Editor/Editor/KEEditorViewController+Signara.cpp
  Editor/Editor/Editor/tests/KEEditorToolbarController_test.cpp
  Editor/Editor/Editor/tests/KEPatchBackStack_test.cpp
  Editor/Editor/Editor/tests/KESplitViewController_test.cpp
  Editor/Editor/EditorCommands/KEDocumentInfoWindow.cpp
  Editor/Editor/LayerHierarchy/Components/KELayerRowComponent.cpp
  Editor/Editor/LayerHierarchy/Components/KELayerRowDropComponent.cpp
  Editor/Editor/LayerHierarchy/KELayerHitTesting.cpp
  Editor/Editor/LayerHierarchy/tests/KELayerDropInfo_test.cpp
  Editor/Editor/LayerHierarchy/tests/KELayerHitTesting_test.cpp
  Editor/Editor/LayerHierarchy/tests/KELayerInteractionMenu_test.cpp
  Editor/Editor/LayerHierarchy/tests/KELayerMenuValidation_test.cpp
  Editor/Editor/Model/tests/KEPatchModel+Search_test.cpp
  Editor/Editor/ModelController/tests/KEModelController+Observation_test.cpp
  Editor/Editor/Operations/KEInsertionModel+LayerGrouping.cpp
  Editor/Editor/PatchPicker/tests/KEPatchInfoPopoverController_test.cpp
  Editor/Editor/PatchPicker/tests/KEPatchPickerPopoverController_test.cpp
  Editor/Editor/PatchPicker/tests/KEPatchSearchController_test.cpp
  Editor/Editor/Recording/KEMovieFile.cpp
  Editor/Editor/Recording/tests/KEDesktopNotifications_test.cpp
  Editor/Editor/Recording/tests/KEViewerRecordingHooks_test.cpp
  Editor/Editor/RemoteDevices/tests/KERemoteViewersManager_test.cpp
  Editor/Editor/Resources/KEResourceManager+Import.cpp
  Editor/Editor/Resources/KEResourceManager+Live.cpp
  Editor/Editor/Resources/tests/lsan_suppressions.cpp
  Editor/Editor/SharedViews/KETabPageComponent.cpp
  Editor/Editor/SharedViews/KETableRow.cpp
  Editor/Editor/SharedViews/tests/KEBasicComponentPopoverController_test.cpp
  Editor/Editor/SharedViews/tests/KEEditableTextComponent_test.cpp
  Editor/Editor/SharedViews/tests/KETabPageComponent_test.cpp
  Editor/Editor/SharedViews/tests/KETableRow_test.cpp
  Editor/Editor/Sharing/tests/KEShareServiceController_test.cpp
  Editor/Editor/Systems/KESystemController.cpp
  Editor/Editor/Systems/KESystemMakerDocumentList.cpp
  Editor/Editor/Values/KECheckmarkButton.cpp
  Editor/Editor/Values/PortConfiguration/KEPortConfigurationPage.cpp
  Editor/Editor/Values/tests/KEMediaValueComponent_test.cpp
  Editor/Editor/Values/tests/KETextFieldValueComponent_test.cpp
  Editor/Editor/Values/tests/KEVecValueComponentLayer_test.cpp
  Editor/Editor/Values/tests/KEVecValueComponent_test.cpp
  Editor/Editor/Viewer/tests/KEDeviceLibrary_test.cpp
  Editor/Editor/Viewer/tests/KEViewerView_test.cpp
  Engine/Wire/editor_records.cpp
  Engine/Wire/renderer_records.cpp
  Libraries/Gatepass/OVAuthenticationManager.cpp
  Libraries/Gatepass/OVSecretStore.cpp
  Platform/Letterset/tests/lsan_suppressions.cpp
  Platform/Quiltwork/memoizer.cpp
  Platform/Quiltwork/tests/leaf_components_test.cpp
  Platform/Viewforge/painter.cpp
  Platform/Viewforge/video_module.cpp
)

# Called once, at the end of the top directory; a source's property is set in every directory, since a
# target of any of them may compile it.
function(kelvo_separate_sources)
  set(directories "${PROJECT_SOURCE_DIR}")
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    list(APPEND pending ${children})
  endwhile()
  list(TRANSFORM KELVO_SEPARATE_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
  if(sources)
    set_source_files_properties(${sources} DIRECTORY ${directories} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The unity batches, written by us rather than by CMake's own unity build: CMake includes each source by its
# absolute path, so a batch's text, and with it ccache's key, differs from one clone to the next and no
# clone could reuse another's objects. Ours include each source by its path relative to the batch file,
# which is the same in every clone whose build folder sits at the same place in it. The batching is
# CMake's: a target's C++ sources in order, eight at a time, less those marked SKIP_UNITY_BUILD_INCLUSION
# and those generated while building.
set(KELVO_UNITY_BATCH_SIZE 8)

function(_kelvo_unity_batch target directory index sources)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(folder "${binary_dir}/Unity/${target}")
  set(file "${folder}/unity_${index}_cxx.cxx")
  set(text "/* generated by kelvo_unity_batches */\n")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${folder}" "${source}")
    string(APPEND text "\n#include \"${relative}\"\n")
  endforeach()
  # Written only when it changes, so a new configure rebuilds nothing.
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${file}")
endfunction()

# The sources that the libraries `target` links pass on to it (INTERFACE_SOURCES), through interface
# libraries' own links, as absolute paths.
function(_kelvo_interface_sources target result)
  set(found "")
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(passed ${item} INTERFACE_SOURCES)
    get_target_property(item_dir ${item} SOURCE_DIR)
    foreach(source IN LISTS passed)
      if(source AND NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${item_dir}" NORMALIZE OUTPUT_VARIABLE path)
        list(APPEND found "${path}")
      endif()
    endforeach()
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# Called once, at the end of the top directory, after kelvo_separate_sources.
function(kelvo_unity_batches)
  kelvo_compiled_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    # CMake's batches also took the sources that linked interface libraries pass on, after the target's own.
    _kelvo_interface_sources(${target} passed)
    list(APPEND sources ${passed})
    set(batch "")
    set(index 0)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
      if(skip OR generated)
        continue()
      endif()
      list(APPEND batch "${path}")
      list(LENGTH batch count)
      if(count EQUAL KELVO_UNITY_BATCH_SIZE)
        _kelvo_unity_batch(${target} "${source_dir}" ${index} "${batch}")
        set(batch "")
        math(EXPR index "${index} + 1")
      endif()
    endforeach()
    if(batch)
      _kelvo_unity_batch(${target} "${source_dir}" ${index} "${batch}")
    endif()
  endforeach()
endfunction()
