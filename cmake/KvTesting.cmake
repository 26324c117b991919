include(GoogleTest)

# Under Wine the test programs run on Windows' own platform plugin (the offscreen one has no
# fonts there), each in a Wine prefix and on an X display of its own (KV_WINE_ISOLATED, see
# wine-run.sh), so that tests side by side cannot take each other's window focus. Qt Test
# writes its report to the debugger (OutputDebugString) unless told to write to the output,
# and so do qDebug and qWarning; the ctest log would show nothing of them. wine-run.sh hands
# the QT_ variables over to Wine.
function(kv_windows_test_environment name)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_FORCE_STDERR_LOGGING=1;KV_WINE_ISOLATED=1")
endfunction()

# kv_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest executable run by ctest.
# Tests find the repository's fixtures through KV_SOURCE_DIR and the built tools through
# KV_BINARY_DIR, never through the working directory.
function(kv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kv_executable(${name})
  target_link_libraries(${name} PRIVATE kv_common GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KV_SOURCE_DIR="${KV_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator (Wine) listing the cases costs a start of the program per case and
    # one at build time; the whole executable is one test, its failures are named in its output.
    add_test(NAME ${name} COMMAND ${name})
    kv_windows_test_environment(${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# kv_add_qtest(<name> SOURCES ... LIBS ...): a Qt Test executable run by ctest offscreen.
function(kv_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kv_executable(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kv_common Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KV_SOURCE_DIR="${KV_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(CMAKE_CROSSCOMPILING)
    kv_windows_test_environment(${name})
  else()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
