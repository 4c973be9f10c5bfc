# Most C++ files of the project parse the same large headers: the JSON library and a dozen standard
# headers, and in the test programs GoogleTest. Parsing them once per kind of target, into a
# precompiled header that every C++ target reuses, makes the build about half as long on a machine
# with few cores. Three hosts build them, because the compiler takes a precompiled header only in
# files compiled like it: libraries (position-independent code), programs, and test programs.
# Included last by the top-level CMakeLists.txt, once every target exists.

set(_zarvo_pch_common
  <nlohmann/json.hpp> <algorithm> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread> <utility> <vector>)

set(_zarvo_pch_dir "${CMAKE_BINARY_DIR}/precompiled")
file(WRITE "${_zarvo_pch_dir}/library.cpp" "// Builds the precompiled header that libraries reuse.\n")
file(WRITE "${_zarvo_pch_dir}/program.cpp" "// Builds the precompiled header that programs reuse.\nint main() { return 0; }\n")

add_library(zarvo_pch_library STATIC "${_zarvo_pch_dir}/library.cpp")
target_precompile_headers(zarvo_pch_library PRIVATE ${_zarvo_pch_common})
add_executable(zarvo_pch_program EXCLUDE_FROM_ALL "${_zarvo_pch_dir}/program.cpp")
target_precompile_headers(zarvo_pch_program PRIVATE ${_zarvo_pch_common})
set(_zarvo_pch_hosts zarvo_pch_library zarvo_pch_program)
if(ZARVO_BUILD_TESTS OR ZARVO_BUILD_BENCH)
  find_package(GTest REQUIRED)
  add_executable(zarvo_pch_test_program EXCLUDE_FROM_ALL "${_zarvo_pch_dir}/program.cpp")
  target_link_libraries(zarvo_pch_test_program PRIVATE GTest::gtest)
  target_precompile_headers(zarvo_pch_test_program PRIVATE ${_zarvo_pch_common} <gtest/gtest.h>)
  list(APPEND _zarvo_pch_hosts zarvo_pch_test_program)
endif()

# Every target below a folder, the folders below it included.
function(_zarvo_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zarvo_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

_zarvo_targets_below("${CMAKE_SOURCE_DIR}" _zarvo_all_targets)
foreach(target IN LISTS _zarvo_all_targets)
  if(target IN_LIST _zarvo_pch_hosts)
    continue()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources OR NOT "${sources}" MATCHES "\\.(cpp|cc)(;|$)")
    continue()
  endif()
  if(type STREQUAL "EXECUTABLE")
    get_target_property(links ${target} LINK_LIBRARIES)
    if(TARGET zarvo_pch_test_program AND "${links}" MATCHES "GTest::")
      set(host zarvo_pch_test_program)
    else()
      set(host zarvo_pch_program)
    endif()
  elseif(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    set(host zarvo_pch_library)
  else()
    continue()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  # A file compiled unlike its host cannot take the header; that is reported, not silently slow.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  # GCC 12 takes the standard library's code inlined from a precompiled header for the project's
  # own, and then reports its known false out-of-bounds copies in std::string (GCC bugs 105329,
  # 105651 and kin), which it keeps quiet about when the same headers are read as text.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
endforeach()
