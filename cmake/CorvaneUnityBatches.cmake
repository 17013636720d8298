# Unity builds: a target's files are compiled a batch at a time, one compilation including a few files, so
# that GoogleTest, Qt and our headers are parsed and instantiated once a batch instead of once a file. The test
# programs (`CORVANE_UNITY_TESTS`) and the libraries (`CORVANE_UNITY_LIBRARIES`: every one with more than a
# few files, the tests' support library included) are built so.
#
# Files keep their helpers in anonymous namespaces under short names (`entry`, `Kind`, `fileURL`), and
# two files of one batch share those namespaces. The batches are therefore chosen so that no two files of a
# batch declare the same name at namespace scope: each file goes to the first batch with room that declares
# none of its names. The names are read from the top-level declarations (clang-format leaves them at the
# start of a line): types, aliases, variables, functions and macros. The reading is deliberately coarse, and
# errs towards seeing a clash, which costs only a batch more.
#
# A library's helper can also hide or overload, without an error, a name that another file of its batch or a
# header read after it uses. So a library file's helpers (the names its anonymous namespaces declare) must not
# appear as a word in the other files of its batch, and a file whose helper shares its name with one that the
# project's headers declare where the helper could meet it (in our namespace itself, not in one nested in it,
# unless the file opens a nested namespace of its own) is compiled alone, as is one that defines a macro, says
# `using namespace` or declares `static` names at file scope.
#
# A hub is a header that pulls in much of the application (the application model's); a test file that includes
# one, itself or through the tests' headers, is batched only with other test files that do, and a library file
# that includes one only with other such files of its library, in batches of their own size (smaller: each of
# them is slow to compile, and a change to one should rebuild quickly). A change to a hub then rebuilds only
# the batches of its users, and the other batches never parse it.
set(CORVANE_UNITY_HUBS "Corvane/App/AppModel.h")

# corvane_unity_matches(<variable> <text> <find> <name> [<skip>]): for each match of <find> in <text> (and not
# of <skip>), the name that group 1 of <name> picks out of it.
function(corvane_unity_matches variable text find name)
  set(found "")
  string(REGEX MATCHALL "${find}" matches "${text}")
  foreach(match IN LISTS matches)
    if(ARGC GREATER 4 AND match MATCHES "${ARGV4}")
      continue()
    endif()
    string(REGEX REPLACE "${name}" "\\1" picked "${match}")
    list(APPEND found "${picked}")
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# corvane_unity_names(<defined> <imported> <source>): the names <source> declares at namespace scope, and
# those it brings in from elsewhere (`using test::await;`, which two files may both do).
function(corvane_unity_names defined imported source)
  file(READ "${source}" text)
  corvane_unity_text_names(names imports "${text}")
  set(${defined} "${names}" PARENT_SCOPE)
  set(${imported} "${imports}" PARENT_SCOPE)
endfunction()

# corvane_unity_text_names(<defined> <imported> <text>): the same, read from <text>.
function(corvane_unity_text_names defined imported text)
  string(PREPEND text "\n")
  set(id "[A-Za-z_][A-Za-z0-9_]*")
  # Types: struct, class, union and enum definitions (forward declarations end in ";" and do not count).
  corvane_unity_matches(types "${text}" "\n(struct|class|union|enum class|enum struct|enum) +${id} *[:{]"
                        ".* (${id}) *[:{]$")
  # Aliases, variables and functions: a type, then the name, then "=", "(", "{" or "[".
  corvane_unity_matches(declarations "${text}" "\n[A-Za-z_][A-Za-z0-9_:<>, *&]*[ *&]${id} *[=({[]"
                        ".*[ *&](${id}) *[=({[]$" "^\n(namespace|struct|class|union|enum|return|else|case|goto|delete) ")
  corvane_unity_matches(macros "${text}" "\n# *define +${id}" ".*define +(${id})$")
  set(names ${types} ${declarations} ${macros})
  # Overloaded operators are declared for the file's own types.
  list(REMOVE_ITEM names operator)
  list(REMOVE_DUPLICATES names)
  corvane_unity_matches(imports "${text}" "\nusing +[A-Za-z0-9_:]*::${id}" ".*::(${id})$")
  set(${defined} "${names}" PARENT_SCOPE)
  set(${imported} "${imports}" PARENT_SCOPE)
endfunction()

# corvane_unity_header_names(<variable> <hub variable> <source>): the names that the test support headers
# <source> includes (directly or through each other) declare, each as <name>@<header>: two files that include
# the same header share its names, while two headers that declare one name cannot meet in a batch. <hub
# variable> is set to whether <source> or one of those headers includes a hub (CORVANE_UNITY_HUBS).
function(corvane_unity_header_names variable hub_variable source)
  set(pending "${source}")
  set(seen "")
  set(found "")
  set(hub FALSE)
  while(pending)
    list(POP_FRONT pending file)
    file(STRINGS "${file}" includes REGEX "^#include \"[^\"]*\\.h\"")
    get_filename_component(folder "${file}" DIRECTORY)
    foreach(line IN LISTS includes)
      # From the repository's root ("tests/Corvane/AppTestSupport.h") or beside the file ("AppTestSupport.h").
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(included IN_LIST CORVANE_UNITY_HUBS)
        set(hub TRUE)
      endif()
      set(header "${folder}/${included}")
      if(NOT EXISTS "${header}")
        set(header "${PROJECT_SOURCE_DIR}/${included}")
      endif()
      if(NOT header MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
        continue()
      endif()
      if(NOT header IN_LIST seen AND EXISTS "${header}")
        list(APPEND seen "${header}")
        list(APPEND pending "${header}")
        corvane_unity_names(names imports "${header}")
        file(RELATIVE_PATH tag "${PROJECT_SOURCE_DIR}" "${header}")
        list(TRANSFORM names APPEND "@${tag}")
        list(APPEND found ${names})
      endif()
    endforeach()
  endwhile()
  set(${variable} "${found}" PARENT_SCOPE)
  set(${hub_variable} ${hub} PARENT_SCOPE)
endfunction()

# corvane_unity_clash(<variable> <names> <others>): whether the two lists share a name.
function(corvane_unity_clash variable names others)
  foreach(name IN LISTS names)
    if(name IN_LIST others)
      set(${variable} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} FALSE PARENT_SCOPE)
endfunction()

# corvane_unity_helpers(<variable> <text>): the names that the anonymous namespaces of <text> declare, and
# the namespace aliases it makes at file scope.
function(corvane_unity_helpers variable text)
  set(id "[A-Za-z_][A-Za-z0-9_]*")
  corvane_unity_matches(helpers "\n${text}" "\nnamespace +${id} *=" ".*namespace +(${id}) *=$")
  while(TRUE)
    string(FIND "${text}" "\nnamespace {\n" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\n} // namespace\n" end)
    if(end EQUAL -1)
      set(block "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 1 ${end} block)
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    corvane_unity_text_names(names imports "${block}")
    list(APPEND helpers ${names})
  endwhile()
  list(REMOVE_DUPLICATES helpers)
  set(${variable} "${helpers}" PARENT_SCOPE)
endfunction()

# corvane_unity_outer_text(<variable> <text>): <text> without the blocks of namespaces nested in ours
# (`namespace corvane::PaneTexts {`, or `namespace MenuTables {` inside `namespace corvane {`). A name declared
# in one of those is found unqualified only from inside it, where lookup stops before reaching a helper of
# another file (ADL does not look into anonymous namespaces), so it cannot meet one. A block ends at its
# closing comment or at the first line that is a lone brace, whichever comes first: an early end keeps more
# names, which errs towards a clash.
function(corvane_unity_outer_text variable text)
  set(kept "")
  while(TRUE)
    string(REGEX MATCH "\nnamespace [A-Za-z_:][A-Za-z0-9_:]* [{]\n" opener "${text}")
    if(opener STREQUAL "")
      break()
    endif()
    string(FIND "${text}" "${opener}" start)
    string(LENGTH "${opener}" length)
    math(EXPR after "${start} + ${length}")
    string(SUBSTRING "${text}" 0 ${after} head)
    string(APPEND kept "${head}")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(REGEX REPLACE "^\nnamespace ([^ ]*) [{]\n$" "\\1" name "${opener}")
    if(name STREQUAL "corvane")
      continue()
    endif()
    string(FIND "${text}" "\n} // namespace ${name}\n" end)
    string(FIND "${text}" "\n}\n" brace)
    if(end EQUAL -1 OR (brace GREATER -1 AND brace LESS end))
      set(end ${brace})
    endif()
    if(end EQUAL -1)
      set(text "")
      break()
    endif()
    string(SUBSTRING "${text}" ${end} -1 text)
  endwhile()
  string(APPEND kept "${text}")
  set(${variable} "${kept}" PARENT_SCOPE)
endfunction()

# corvane_unity_any(<variable> <prefix> <names>): whether the variable <prefix><name> is set for one of <names>.
function(corvane_unity_any variable prefix names)
  foreach(name IN LISTS names)
    if(${prefix}${name})
      set(${variable} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} FALSE PARENT_SCOPE)
endfunction()

# corvane_unity_batches(<target> <batch size> <source>...): compile the test program <target> in batches of
# at most <batch size> of the given sources, no two of a batch declaring the same name, and none declaring a
# name another imports.
function(corvane_unity_batches target size)
  if(CORVANE_UNITY_TESTS)
    corvane_unity_group(${target} ${size} TESTS ${ARGN})
  endif()
endfunction()

# corvane_unity_library(<target> <batch size> [<hub batch size>]): compile the library <target>'s own .cpp files
# in batches of at most <batch size>, as the test programs' but with the library's rules above; the files that
# include a hub in batches of at most <hub batch size> (by default <batch size>).
function(corvane_unity_library target size)
  if(NOT CORVANE_UNITY_LIBRARIES)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/.*\\.cpp$")
  # The names the project's headers declare at namespace scope, each as a variable unity_header_name_<name>
  # that the batching reads, and among them those declared, or brought in with `using`, in our namespace
  # itself, as unity_outer_header_name_<name>: the ones that can meet a helper of a file that keeps its
  # helpers there.
  file(GLOB_RECURSE headers "${PROJECT_SOURCE_DIR}/*/*.h")
  list(FILTER headers EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/(tests|bench|fuzz|build[^/]*)/")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    corvane_unity_text_names(names imports "${text}")
    foreach(name IN LISTS names)
      set(unity_header_name_${name} TRUE)
    endforeach()
    corvane_unity_outer_text(text "${text}")
    corvane_unity_text_names(names imports "${text}")
    foreach(name IN LISTS names imports)
      set(unity_outer_header_name_${name} TRUE)
    endforeach()
  endforeach()
  set(hub_size ${size})
  if(ARGC GREATER 2)
    set(hub_size ${ARGV2})
  endif()
  corvane_unity_group(${target} "${size};${hub_size}" LIBRARY ${sources})
  # GCC warns of a type that holds a helper's type unless it is defined in the file compiled, which in a batch
  # is the generated file, not the one that defines it (`ListenerToken::Shared` in QueueEventChannel.cpp).
  # GCC 12's flow analysis, inlining differently in a batch, reports members of `std::optional` as used
  # uninitialised where they are not (`PanePlacesController.cpp`), as it does under the sanitizers.
  target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage;-Wno-maybe-uninitialized>")
endfunction()

# corvane_unity_group(<target> <batch size>[;<hub batch size>] TESTS|LIBRARY <source>...): the batches of both.
function(corvane_unity_group target sizes kind)
  list(GET sizes 0 size)
  list(GET sizes -1 hub_size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(batches 0)
  set(alone 0)
  foreach(source IN LISTS ARGN)
    corvane_unity_names(names imports "${source}")
    corvane_unity_header_names(header_names hub "${source}")
    set(bare_header_names "${header_names}")
    list(TRANSFORM bare_header_names REPLACE "@.*" "")
    set(helpers "")
    set(words "")
    if(kind STREQUAL "LIBRARY")
      file(READ "${source}" text)
      if(text MATCHES "(^|\n)(# *define |using namespace |static )")
        set(chosen_alone TRUE)
      else()
        set(chosen_alone FALSE)
        corvane_unity_helpers(helpers "${text}")
        # A file that opens a namespace of its own may keep its helpers there, beside the names a header
        # declares in it.
        corvane_unity_outer_text(outer "${text}")
        if(outer STREQUAL text)
          corvane_unity_any(chosen_alone unity_outer_header_name_ "${helpers}")
        else()
          corvane_unity_any(chosen_alone unity_header_name_ "${helpers}")
        endif()
      endif()
      if(chosen_alone)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        math(EXPR alone "${alone} + 1")
        continue()
      endif()
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${text}")
      list(REMOVE_DUPLICATES words)
      foreach(word IN LISTS words)
        set(unity_this_word_${word} TRUE)
      endforeach()
    endif()
    set(chosen "")
    if(batches GREATER 0)
      math(EXPR last "${batches} - 1")
      foreach(batch RANGE ${last})
        if(hub)
          set(room ${hub_size})
        else()
          set(room ${size})
        endif()
        if(count_${batch} LESS room AND hub STREQUAL hub_${batch})
          corvane_unity_clash(clash "${names}" "${names_${batch}};${imports_${batch}}")
          if(NOT clash)
            corvane_unity_clash(clash "${imports};${bare_header_names}" "${names_${batch}}")
          endif()
          if(NOT clash)
            corvane_unity_clash(clash "${names}" "${bare_header_names_${batch}}")
          endif()
          if(NOT clash)
            # A name its headers declare that the batch's headers declare too, but in another header.
            foreach(tagged IN LISTS header_names)
              string(REGEX REPLACE "@.*" "" name "${tagged}")
              if(name IN_LIST bare_header_names_${batch} AND NOT tagged IN_LIST header_names_${batch})
                set(clash TRUE)
                break()
              endif()
            endforeach()
          endif()
          if(NOT clash)
            # A helper of its own that another file of the batch mentions, or one of theirs that it does.
            corvane_unity_any(clash batch_${batch}_word_ "${helpers}")
          endif()
          if(NOT clash)
            corvane_unity_any(clash unity_this_word_ "${helpers_${batch}}")
          endif()
          if(NOT clash)
            set(chosen ${batch})
            break()
          endif()
        endif()
      endforeach()
    endif()
    if(chosen STREQUAL "")
      set(chosen ${batches})
      set(count_${chosen} 0)
      set(hub_${chosen} ${hub})
      math(EXPR batches "${batches} + 1")
    endif()
    math(EXPR count_${chosen} "${count_${chosen}} + 1")
    list(APPEND names_${chosen} ${names})
    list(APPEND imports_${chosen} ${imports})
    list(APPEND header_names_${chosen} ${header_names})
    list(APPEND bare_header_names_${chosen} ${bare_header_names})
    list(APPEND helpers_${chosen} ${helpers})
    foreach(word IN LISTS words)
      set(batch_${chosen}_word_${word} TRUE)
      unset(unity_this_word_${word})
    endforeach()
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${chosen})
  endforeach()
  if(kind STREQUAL "LIBRARY")
    list(LENGTH ARGN files)
    message(STATUS "${target}: ${files} files, ${batches} batches, ${alone} alone")
  endif()
endfunction()
