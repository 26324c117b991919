# The Windows build's programs run under Wine on the build machine: ctest starts every test
# through wine-run.sh (the cross-compiling emulator), which finds the DLLs of Qt, libcurl and
# the MinGW runtime where they were built instead of copies beside each executable.

get_filename_component(KV_QT_PREFIX "${QT6_INSTALL_PREFIX}" ABSOLUTE)
if(NOT KV_QT_PREFIX)
  get_filename_component(KV_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)
endif()
get_filename_component(KV_CURL_LIBDIR "${CURL_LIBRARY}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE KV_LIBSTDCXX_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE KV_WINPTHREAD_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(KV_GCC_DLL_DIR "${KV_LIBSTDCXX_DLL}" DIRECTORY)
get_filename_component(KV_WINPTHREAD_DLL_DIR "${KV_WINPTHREAD_DLL}" DIRECTORY)

# Folders with the DLLs the programs import, and the Qt plugins (for tools/build-windows.sh).
set(KV_WIN_DLL_DIRS ${KV_QT_PREFIX}/bin ${KV_CURL_LIBDIR}/../bin ${KV_GCC_DLL_DIR} ${KV_WINPTHREAD_DLL_DIR})
set(KV_WIN_QT_PLUGIN_DIR ${KV_QT_PREFIX}/plugins)

# Wine sees the root of the Linux file system as drive Z:.
set(KV_WINEPATH "")
foreach(dir IN LISTS KV_WIN_DLL_DIRS)
  get_filename_component(dir "${dir}" ABSOLUTE)
  string(REPLACE "/" "\\" dir "Z:${dir}")
  list(APPEND KV_WINEPATH "${dir}")
endforeach()
string(REPLACE ";" "\\;" KV_WINEPATH "${KV_WINEPATH}")
set(KV_WIN_DLL_DIRS_TEXT "${KV_WIN_DLL_DIRS}")
string(REPLACE ";" " " KV_WIN_DLL_DIRS_TEXT "${KV_WIN_DLL_DIRS_TEXT}")

file(WRITE ${CMAKE_BINARY_DIR}/win-dll-dirs.txt
  "${KV_WIN_DLL_DIRS_TEXT}\nKV_WIN_QT_PLUGIN_DIR=${KV_WIN_QT_PLUGIN_DIR}\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
