# Precompiled headers: the standard library, the JSON and format libraries, Qt and GoogleTest, which nearly
# every file of a target includes, are parsed once per family of targets instead of once per file. Only
# third-party headers go in, so that editing one of ours never rebuilds a whole target. With GCC only (the
# fuzzing build with clang does without); -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off, which shows a
# file that forgot an include.
#
# A family shares one header built by its first target (REUSE_FROM): the compiler accepts it only where the
# flags that shape code (position independence, optimisation, the macros the headers test) are the same, so
# the libraries, the Qt libraries and the test programs each form their own family.

set(corvane_pch_standard
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <optional> <set> <span> <stop_token> <string> <string_view> <thread> <unordered_map>
  <utility> <variant> <vector>
  <nlohmann/json.hpp>)
set(corvane_pch_qt
  <QApplication> <QCoreApplication> <QFuture> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QMessageBox>
  <QObject> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget>)
set(corvane_pch_test <gtest/gtest.h>)
set(corvane_pch_qt_test <QSignalSpy> <QTest>)

# corvane_precompile_headers(TARGET FAMILY): FAMILY is one of library, qt_library, test, qt_test. The first
# target of a family builds the header; the others reuse it.
function(corvane_precompile_headers target family)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # No <target>_EXPORTS macro (nothing of ours reads it), so that a family's libraries define the same macros.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  get_property(donor GLOBAL PROPERTY corvane_pch_${family})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
    return()
  endif()
  set(headers ${corvane_pch_standard})
  if(family MATCHES "qt")
    list(APPEND headers ${corvane_pch_qt})
  endif()
  if(family MATCHES "test")
    list(APPEND headers ${corvane_pch_test})
  endif()
  if(family STREQUAL "qt_test")
    list(APPEND headers ${corvane_pch_qt_test})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  set_property(GLOBAL PROPERTY corvane_pch_${family} ${target})
endfunction()
