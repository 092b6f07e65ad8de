# project_test(NAME SOURCES src... LIBS lib... [LABELS label...] [GUI] [ENV VAR=value...])
#
# Builds one GoogleTest executable and registers it with CTest. Every test
# runs in a fresh scratch directory of its own (TEST_TMPDIR, also its working
# directory), never in the source or build tree, and may leave files for
# review (screenshots) in TEST_OUTPUT_DIR. GUI tests run on Qt's offscreen
# platform unless they start an X server themselves.
find_package(GTest REQUIRED)

set(PROJECT_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-output)

function(project_test name)
  cmake_parse_arguments(PT "GUI" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_in_scratch.sh $<TARGET_FILE:${name}>)
  set(env
    TEST_OUTPUT_DIR=${PROJECT_TEST_OUTPUT_DIR}
    ${PT_ENV})
  if(PT_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(SANITIZE)
    list(APPEND env LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0
                    UBSAN_OPTIONS=print_stacktrace=1)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    LABELS "${PT_LABELS}"
    TIMEOUT 300)
endfunction()
