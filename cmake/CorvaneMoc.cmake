# AUTOMOC runs moc on every header with a Q_OBJECT, and moc reads everything such a header includes, Qt's
# headers too: 1 to 2 CPU-s a header, about 4 CPU-minutes for the application library's 143 on a cold build.
# Our targets' moc reads our own headers only (cmake/corvane-moc.sh.in), 0.04 CPU-s a header; it still sees
# our macros and Q_DECLARE_METATYPEs, and the code it writes is the same but for one #include of a Qt header
# it copies from Qt's Q_MOC_INCLUDE. What moc can no longer see: a macro of Qt or of the system around a
# class's signals, slots or properties (a QT_VERSION test), which moc would then read as undefined.

# corvane_moc_own_headers(<directory>...): every AUTOMOC target defined in those folders.
function(corvane_moc_own_headers)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(wrapper "${PROJECT_BINARY_DIR}/corvane-moc")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corvane-moc.sh.in" "${wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
  foreach(directory IN LISTS ARGN)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
      endif()
    endforeach()
  endforeach()
endfunction()
