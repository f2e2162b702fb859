# Precompiled headers. The standard library's, Boost's variant, GoogleTest's and Qt's headers are the larger
# part of what the compiler reads for one of our sources, so each build parses them once per kind of target
# instead of once per translation unit: the builds, and the self-contained check that compiles every source
# alone with the same flags, read the precompiled form.
#
# GCC uses a precompiled header only under the flags it was made with where they shape it: position
# independence, threads, optimisation on or off, Qt's macros. So every target of one kind shares one, the
# kinds are few (code under test or a test's own code, with or without Qt's widgets), and every object is
# position independent and built for threads alike (-fPIC -pthread). Where a precompiled header does not
# fit a target, -Winvalid-pch says so, and -Werror makes that an error. GCC only: clang (the sanitizer build)
# parses everything itself.

option(KELVO_PCH "Precompile the standard library's, Boost's variant, GoogleTest's and Qt's headers (GCC)" ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KELVO_PCH OFF)
endif()

set(KELVO_PCH_STANDARD
  <algorithm> <array> <atomic> <cerrno> <charconv> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <future> <iterator> <limits> <map> <memory>
  <mutex> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view> <system_error> <thread>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)
# The engine's value type holds its payloads in Boost's variant, which a third of the units see. The JSON
# library stays out: GCC leaves the templates that a precompiled header's inline functions use to be
# instantiated in each unit that includes it, and JSON's (its parser among them) cost 0.7 s of CPU in every
# unit, the three quarters that never read JSON too. Without it the self-contained check takes a sixth less
# CPU.
set(KELVO_PCH_LIBRARIES <boost/any.hpp> <boost/variant/get.hpp> <boost/variant/variant.hpp>)
set(KELVO_PCH_TEST <gtest/gtest.h>)
set(KELVO_PCH_QT
  <QAction> <QApplication> <QColor> <QCoreApplication> <QEvent> <QGuiApplication> <QImage> <QKeyEvent>
  <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMessageBox> <QMimeData> <QMouseEvent> <QObject> <QPainter>
  <QPainterPath> <QPointer> <QPushButton> <QScreen> <QScrollArea> <QString> <QTimer> <QToolButton> <QUrl>
  <QVBoxLayout> <QWidget> <QWindow>)

if(KELVO_PCH)
  # -fpch-preprocess names the precompiled header in the preprocessor's output, where ccache finds it.
  add_compile_options(-fPIC -pthread -fpch-preprocess)
endif()

# The options of a test program's own code; the test kinds' precompiled headers are made with them too.
function(kelvo_test_code_options target)
  # The code under test is compiled with both sanitizers and optimised; a test's own code keeps
  # AddressSanitizer only, since UndefinedBehaviorSanitizer's checks about triple the cost of compiling it and
  # find little there, and is not optimised, which halves that cost again.
  if(KELVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -O0)
  endif()
  # Nor is it fuzzed: only the code under test needs the fuzzer's coverage.
  if(KELVO_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # Likewise, in Release the code under test is optimised fully and a test's own code not at all: the
  # editor's tests mostly wait on their windows, and -O1 cost a quarter more to compile their programs.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  set_property(TARGET ${target} PROPERTY KELVO_TEST_CODE ON)
endfunction()

# Whether a target sees Qt's widgets: it links them itself, or through what its dependencies pass on.
function(_kelvo_pch_sees_widgets target result)
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  set(found OFF)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item STREQUAL "Qt6::Widgets")
      set(found ON)
      break()
    endif()
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
        continue()
      endif()
      get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
      if(passed)
        list(APPEND pending ${passed})
      endif()
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The targets of ours that compile sources (executables and libraries, less the precompiled headers'
# makers), in every directory, in the order the directories were added.
function(kelvo_compiled_targets result)
  set(found "")
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
         AND NOT target MATCHES "^kelvo_pch_")
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# Called once, at the end of the top directory: one target of each kind makes the precompiled header, and
# every other target of ours compiled with C++ reuses its kind's.
function(kelvo_precompile_headers)
  if(NOT KELVO_PCH)
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/kelvo-pch.cpp")
  file(WRITE "${source}" "// Only here to give the precompiled headers a target to be made in.\n")
  # Imported targets are seen only in the folder that found them and below: find them here as well.
  find_package(Qt6 QUIET COMPONENTS Widgets)
  set(kinds product)
  if(TARGET Qt6::Widgets)
    list(APPEND kinds product_qt)
  endif()
  if(TARGET GTest::gtest)
    list(APPEND kinds test)
    if(TARGET Qt6::Widgets)
      list(APPEND kinds test_qt)
    endif()
  endif()
  foreach(kind IN LISTS kinds)
    set(maker kelvo_pch_${kind})
    add_library(${maker} OBJECT "${source}")
    set(headers ${KELVO_PCH_STANDARD} ${KELVO_PCH_LIBRARIES})
    if(kind MATCHES "^test")
      kelvo_test_code_options(${maker})
      target_link_libraries(${maker} PRIVATE GTest::gtest)
      list(APPEND headers ${KELVO_PCH_TEST})
    endif()
    if(kind MATCHES "_qt$")
      target_link_libraries(${maker} PRIVATE Qt6::Widgets)
      list(APPEND headers ${KELVO_PCH_QT})
    endif()
    target_precompile_headers(${maker} PRIVATE ${headers})
  endforeach()

  kelvo_compiled_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(test_code ${target} KELVO_TEST_CODE)
    set(kind product)
    if(test_code)
      set(kind test)
    endif()
    _kelvo_pch_sees_widgets(${target} widgets)
    if(widgets)
      string(APPEND kind _qt)
    endif()
    if(kind IN_LIST kinds)
      target_precompile_headers(${target} REUSE_FROM kelvo_pch_${kind})
    endif()
  endforeach()
endfunction()
