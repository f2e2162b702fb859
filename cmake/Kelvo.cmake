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
  target_link_libraries(${K_NAME} PRIVATE ${K_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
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
