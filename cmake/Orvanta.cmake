# Helpers shared by every CMakeLists.txt of the project.

set_property(GLOBAL PROPERTY ORVANTA_LIBRARIES "")

# In a unity build (ORVANTA_UNITY) a target's sources compile in batches of eight, and a batch never
# mixes folders: sibling folders, one per database driver say, name their private helpers alike.
function(_orvanta_unity_groups name)
  if(NOT ORVANTA_UNITY)
    return()
  endif()
  get_target_property(sources ${name} SOURCES)
  foreach(src ${sources})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(dir "${src}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "n_${dir}" key)
    if(NOT DEFINED ${key})
      set(${key} 0)
    endif()
    math(EXPR batch "${${key}} / 8")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP "${dir}/${batch}")
    math(EXPR ${key} "${${key}} + 1")
  endforeach()
  set_target_properties(${name} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# orvanta_add_library(NAME [GUI_FREE] SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# A library whose headers are included as "Platform/Core/Exception.h" etc.; GUI_FREE libraries
# must never link Qt Widgets (checked by orvanta_check_layering).
function(orvanta_add_library name)
  cmake_parse_arguments(ARG "GUI_FREE" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES ORVANTA_DIR "${rel}" ORVANTA_GUI_FREE "${ARG_GUI_FREE}")
  set_property(GLOBAL APPEND PROPERTY ORVANTA_LIBRARIES ${name})
  _orvanta_unity_groups(${name})
endfunction()

# orvanta_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [SHARDS n] [STRESS filter] [TSAN filter])
# A GoogleTest executable with the shared test main and the scripted dialogs. Tests labelled "gui"
# run under an offscreen QApplication, every other binary under a QCoreApplication.
# CTest runs each binary as one test (SHARDS > 1: that many tests, NAME.shardK, each running a
# share of the cases through GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), so start-up and the leak check
# at exit are paid once per binary, not once per case. ORVANTA_TEST_PER_CASE=ON registers every
# case on its own instead (for IDEs that list cases).
# STRESS filter: the cases the GoogleTest filter names also run as NAME.stress, label "stress", with
# ORVANTA_STRESS=1, under which they take their full number of rounds (StressRounds in
# tests/support/Stress.h); the default run gives them a few. ./test leaves the label out unless
# asked for it (./test -L stress).
# TSAN filter: in a ThreadSanitizer tree (ORVANTA_SANITIZE=thread) the binary registers only
# NAME.tsan, running the cases the filter names (label "stress", ORVANTA_STRESS unset: the race
# loops take their everyday rounds, which under the sanitizer's slowdown already interleave the
# threads in many ways); a binary without TSAN registers nothing there.
option(ORVANTA_TEST_PER_CASE "Register every GoogleTest case as its own CTest test" OFF)
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 takes a dynamic TLS block that happens to
# start 16 bytes into a page for an old glibc's TLS header and reads the words before it; the leak
# check's thread tracer then dies at exit ("Tracer caught signal 11") after every case has passed.
set(ORVANTA_ASAN_OPTIONS "detect_leaks=1:intercept_tls_get_addr=0")
set(ORVANTA_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp:second_deadlock_stack=1:history_size=4"
    "ASAN_OPTIONS=${ORVANTA_ASAN_OPTIONS}:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1")
function(orvanta_add_test name)
  cmake_parse_arguments(ARG "" "SHARDS;STRESS;TSAN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(main OrvantaTestMain)
  if("gui" IN_LIST ARG_LABELS)
    set(main OrvantaGuiTestMain)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  _orvanta_unity_groups(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} GTest::gmock GTest::gtest)
  if(ORVANTA_SANITIZE STREQUAL "thread")
    if(ARG_TSAN)
      set_property(GLOBAL APPEND PROPERTY ORVANTA_TSAN_TARGETS ${name})
      add_test(NAME ${name}.tsan COMMAND ${name} --gtest_filter=${ARG_TSAN})
      set_tests_properties(${name}.tsan PROPERTIES LABELS "stress;${ARG_LABELS}"
        ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT}")
    endif()
    return()
  endif()
  if(ORVANTA_TEST_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT}")
    return()
  endif()
  if(ARG_STRESS)
    add_test(NAME ${name}.stress COMMAND ${name} --gtest_filter=${ARG_STRESS})
    set_tests_properties(${name}.stress PROPERTIES LABELS "stress;${ARG_LABELS}"
      ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT};ORVANTA_STRESS=1")
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.shard${i} COMMAND ${name})
    set_tests_properties(${name}.shard${i} PROPERTIES LABELS "${ARG_LABELS}"
      ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# orvanta_add_fuzz_target(NAME SOURCE file LIBS ... CORPUS dir)
# The source defines LLVMFuzzerTestOneInput. In every build a replay driver runs each corpus file
# through it as a CTest test (label "fuzz"); with ORVANTA_FUZZ=ON (clang, every library instrumented)
# a real libFuzzer binary NAME_fuzzer is built as well, which scripts/fuzz runs.
function(orvanta_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/FuzzReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=${ORVANTA_ASAN_OPTIONS};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
  if(ORVANTA_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCE})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# The libraries lib links, directly or through others, lib itself included.
function(_orvanta_link_closure lib out)
  set(seen "")
  set(queue ${lib})
  while(queue)
    list(POP_FRONT queue cur)
    if(cur IN_LIST seen OR NOT TARGET ${cur})
      continue()
    endif()
    list(APPEND seen ${cur})
    get_target_property(deps ${cur} LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
    get_target_property(ifdeps ${cur} INTERFACE_LINK_LIBRARIES)
    if(ifdeps)
      list(APPEND queue ${ifdeps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The library whose folder holds path (relative to the source root): the one with the longest
# folder that is a prefix of it; empty when none.
function(_orvanta_owner path out)
  get_property(libs GLOBAL PROPERTY ORVANTA_LIBRARIES)
  set(best "")
  set(best_len 0)
  foreach(lib ${libs})
    get_target_property(dir ${lib} ORVANTA_DIR)
    string(LENGTH "${dir}" len)
    string(FIND "${path}" "${dir}/" at)
    if(at EQUAL 0 AND len GREATER best_len)
      set(best ${lib})
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Platform libraries never link Project ones; GUI-free libraries never link Qt Widgets; and a
# library's sources include only headers of itself and of the libraries it links, so that an
# include against the order of the layers fails here rather than in a link much later.
function(orvanta_check_layering)
  get_property(libs GLOBAL PROPERTY ORVANTA_LIBRARIES)
  foreach(lib ${libs})
    get_target_property(dir ${lib} ORVANTA_DIR)
    get_target_property(gui_free ${lib} ORVANTA_GUI_FREE)
    _orvanta_link_closure(${lib} seen)
    foreach(dep ${seen})
      if(gui_free AND dep MATCHES "Qt6?::Widgets|Qt6?::PrintSupport")
        message(FATAL_ERROR "${lib} is GUI-free but links ${dep}")
      endif()
      if(dir MATCHES "^Platform" AND TARGET ${dep})
        get_target_property(depdir ${dep} ORVANTA_DIR)
        if(depdir MATCHES "^Project")
          message(FATAL_ERROR "${lib} (Platform) links ${dep} (Project)")
        endif()
      endif()
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${dir}/*.h" "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    foreach(file ${files})
      _orvanta_owner("${file}" file_owner)
      if(NOT file_owner STREQUAL lib)
        continue()
      endif()
      file(STRINGS "${PROJECT_SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(Platform|Project)/")
      foreach(line ${includes})
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
        _orvanta_owner("${header}" owner)
        if(owner AND NOT owner IN_LIST seen)
          message(FATAL_ERROR "${file} includes ${header} of ${owner}, which ${lib} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
