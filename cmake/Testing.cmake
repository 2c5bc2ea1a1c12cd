# Test helpers. Every unit test executable joins the `unit-tests` target (built by the sanitizer runs);
# those labelled `threads` also join `thread-tests` (built by the ThreadSanitizer run).
# Every test runs in a network of its own (tests/own-network.sh): the machine's addresses, gateway,
# DNS server and busy ports never decide whether it passes.
set(QUOBREL_TEST_LAUNCHER ${CMAKE_SOURCE_DIR}/tests/own-network.sh)
add_custom_target(unit-tests)
add_custom_target(thread-tests)

# quobrel_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [ENV ...]): one ctest test per executable.
function(quobrel_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${QUOBREL_TEST_LAUNCHER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "unit;${T_LABELS}" TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  add_dependencies(unit-tests ${name})
  if("threads" IN_LIST T_LABELS)
    add_dependencies(thread-tests ${name})
  endif()
endfunction()

# quobrel_gtest_folder(PREFIX LIBS ... [THREAD_TESTS ...]): an executable PREFIX_Name for every
# NameTest.cpp of the calling folder; those named in THREAD_TESTS also run under ThreadSanitizer.
function(quobrel_gtest_folder prefix)
  cmake_parse_arguments(T "" "" "LIBS;THREAD_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(labels)
    if(name IN_LIST T_THREAD_TESTS)
      set(labels threads)
    endif()
    quobrel_gtest(${prefix}_${name} SOURCES ${src} LIBS ${T_LIBS} LABELS ${labels})
  endforeach()
endfunction()

# quobrel_script_test(NAME COMMAND ... [LABELS ...] [DEPENDS targets]): end-to-end tests run as scripts.
function(quobrel_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS;DEPENDS;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${QUOBREL_TEST_LAUNCHER} ${T_COMMAND})
  # A script that cannot run here (no root, no namespaces) exits 77: skipped, not passed.
  set_tests_properties(${name} PROPERTIES LABELS "e2e;${T_LABELS}" SKIP_RETURN_CODE 77
    ENVIRONMENT "BUILD_BIN=${CMAKE_BINARY_DIR}/bin;BUILD_LIB=${CMAKE_BINARY_DIR}/lib;${T_ENV}")
endfunction()
