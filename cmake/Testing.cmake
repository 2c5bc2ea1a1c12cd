# Test helpers. Every unit test executable joins the `unit-tests` target (built by the sanitizer runs);
# those labelled `threads` also join `thread-tests` (built by the ThreadSanitizer run).
include(GoogleTest)
add_custom_target(unit-tests)
add_custom_target(thread-tests)

# quobrel_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [ENV ...])
function(quobrel_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(labels unit ${T_LABELS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${T_ENV}"
    DISCOVERY_TIMEOUT 60)
  add_dependencies(unit-tests ${name})
  if("threads" IN_LIST T_LABELS)
    add_dependencies(thread-tests ${name})
  endif()
endfunction()

# quobrel_script_test(NAME COMMAND ... [LABELS ...] [DEPENDS targets]): end-to-end tests run as scripts.
function(quobrel_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS;DEPENDS;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "e2e;${T_LABELS}"
    ENVIRONMENT "BUILD_BIN=${CMAKE_BINARY_DIR}/bin;BUILD_LIB=${CMAKE_BINARY_DIR}/lib;${T_ENV}")
endfunction()
