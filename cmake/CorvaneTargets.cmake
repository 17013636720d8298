# Helpers that make one library per folder. A folder's sources are globbed (CONFIGURE_DEPENDS), so adding a
# file pair never touches a shared list; every header is included from the repository root
# ("TransferCore/TransferError.h").
#
# The libraries are shared (BUILD_SHARED_LIBS, an option): the application, a dozen test programs, the probes
# and the benchmarks load one copy of each instead of each linking (and carrying the debugging information
# of) the whole application. Their programs find them in the build tree through the RPATH CMake writes. A
# program is not linked again when only a library it loads changed, so that changing one file rebuilds one
# object and one library.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

function(corvane_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} corvane_build_flags corvane_library_flags)
endfunction()
