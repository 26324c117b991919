# The sanitizer build (KV_SANITIZE): address and undefined-behaviour sanitizers on every target
# through kv_common.
if(NOT KV_SANITIZE)
  return()
endif()
target_compile_options(kv_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
target_link_options(kv_common INTERFACE -fsanitize=address,undefined)

# Every executable carries the leak suppressions of tools/lsan.supp, so that processes started by
# tests with an environment of their own (the program, the stand-in) are judged like the tests
# themselves.
file(READ ${KV_SOURCE_DIR}/tools/lsan.supp KV_LSAN_SUPPRESSIONS)
string(REGEX REPLACE "#[^\n]*\n" "" KV_LSAN_SUPPRESSIONS "${KV_LSAN_SUPPRESSIONS}")
string(REPLACE "\n" "\\n" KV_LSAN_SUPPRESSIONS "${KV_LSAN_SUPPRESSIONS}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_SOURCE_DIR}/tools/lsan.supp)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizer/LsanSuppressions.cpp CONTENT
  "// Generated from tools/lsan.supp.\nextern \"C\" const char* __lsan_default_suppressions() {\n    return \"${KV_LSAN_SUPPRESSIONS}\";\n}\n")
target_sources(kv_common INTERFACE ${CMAKE_BINARY_DIR}/sanitizer/LsanSuppressions.cpp)
