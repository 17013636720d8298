# Build switches and the compiler settings shared by every target of ours.

option(CORVANE_BUILD_TESTS "Build the tests" ON)
option(CORVANE_BUILD_BENCHMARKS "Build the benchmark programs (with the tests: they are smoke-run there)" ON)
option(CORVANE_UNITY_TESTS "Compile the test programs' files a batch at a time (unity build)" ON)
option(CORVANE_UNITY_LIBRARIES "Compile the libraries' files a batch at a time (unity build)" ON)
option(BUILD_SHARED_LIBS "Build our libraries shared (static: every program links its own copy)" ON)
option(CORVANE_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(CORVANE_ASAN "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CORVANE_TSAN "Build with ThreadSanitizer" OFF)

if(CORVANE_ASAN AND CORVANE_TSAN)
  message(FATAL_ERROR "CORVANE_ASAN and CORVANE_TSAN cannot be combined")
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Interface target carrying warnings and sanitizer flags; every target of ours links it.
add_library(corvane_build_flags INTERFACE)
target_compile_options(corvane_build_flags INTERFACE -Wall -Wextra -Werror)
# GCC 12 reports std::string's own copies as out of bounds or overlapping where inlining happens to expose
# them (`std::string(view) + "literal"`, GCC bugs 105651 and 105329): a change in how a file is compiled
# (position-independent code, a precompiled header) makes them appear in files that were clean. The sanitizer
# builds check bounds for real.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(corvane_build_flags INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
endif()
# The debugging information stays in a .dwo file beside each object instead of being copied into every
# library and program: the application library's link writes 11 MB instead of 216.
target_compile_options(corvane_build_flags INTERFACE -gsplit-dwarf)
# The libraries' debugging information in the default build is line tables only (-g1), which cuts a quarter
# of their compilation: a backtrace or a debugger still names each frame's function (inlined ones too), file
# and line, but shows no local variables, arguments or types of the libraries' frames. A Debug build keeps
# them. Every library of ours links this target (the tests have their own, corvane_test_flags).
add_library(corvane_library_flags INTERFACE)
target_compile_options(corvane_library_flags INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
if(CORVANE_ASAN)
  # GCC's flow analysis under the sanitizers reports uninitialised members inside the standard library
  # (std::regex's automaton) that are not; the ordinary build keeps the warning.
  target_compile_options(corvane_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_link_options(corvane_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(CORVANE_BUILD_FUZZERS)
  # Instrument our libraries for coverage; the fuzz programs add the libFuzzer runtime when they link.
  target_compile_options(corvane_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvane_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(CORVANE_TSAN)
  target_compile_options(corvane_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(corvane_build_flags INTERFACE -fsanitize=thread)
  # Every program starts other programs with a fork-like clone rather than Qt's vfork-like one, which blinds
  # the sanitizer to the parent's locks (tests/sanitizers/vfork-clone-as-fork.cpp says why). The programs
  # export their clone so that Qt's library calls it before the sanitizer's.
  set(program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  target_sources(corvane_build_flags INTERFACE
    "$<${program}:${PROJECT_SOURCE_DIR}/tests/sanitizers/vfork-clone-as-fork.cpp>")
  target_link_options(corvane_build_flags INTERFACE "$<${program}:LINKER:--export-dynamic-symbol=clone>")
  target_link_libraries(corvane_build_flags INTERFACE "$<${program}:${CMAKE_DL_LIBS}>")
endif()
