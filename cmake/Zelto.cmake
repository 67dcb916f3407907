# zelto_library(<name> [DEPS <targets>...])
# One static library per source folder, made of every .cpp below it.
function(zelto_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zelto_tests(<name> [OWN_MAIN] [ONE_PROCESS] [DEPS <targets>...])
# One GoogleTest executable per test folder, made of every .cpp in it.
# OWN_MAIN: the folder brings its own main() (for example to start Qt).
# ONE_PROCESS: the whole program is one CTest test instead of one process per test; for programs whose
# every process pays a costly start (the Vulkan device with its validation layer and CPU rasterizer).
function(zelto_tests name)
  cmake_parse_arguments(ARG "OWN_MAIN;ONE_PROCESS" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set(main GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zelto_test_support GTest::gtest GTest::gmock ${main} Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZELTO_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  # Seconds for one test, and for a whole program run as one process; the sanitizers slow the code down.
  set(slowdown 1)
  if(ZELTO_SANITIZE)
    set(slowdown 2)
  elseif(ZELTO_TSAN)
    set(slowdown 4)
  endif()
  math(EXPR test_timeout "30 * ${slowdown}")
  math(EXPR program_timeout "120 * ${slowdown}")
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    # Started first: the longest tests decide when a parallel run ends.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                            TIMEOUT ${program_timeout} COST 1000)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${test_timeout})
endfunction()
