# The layers' call check, run by ctest on the built libraries:
#   cmake -DNM=nm -DLAYERS="RANK:LIBRARY:ARCHIVE|..." -P layer_symbol_check.cmake
# A symbol a library uses but does not define must come from a library of a
# lower rank (or from outside the kit): a call or a variable reached up a
# layer, or across to the other library of the same rank, fails with the
# library, the symbol and the library that defines it. This catches what the
# include check cannot: a declaration written by hand instead of included.
if(NOT NM OR NOT LAYERS)
  message(FATAL_ERROR "layer_symbol_check: NM and LAYERS must be set")
endif()
string(REPLACE "|" ";" layers "${LAYERS}")

set(libraries)
foreach(entry ${layers})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 rank)
  list(GET parts 1 library)
  list(GET parts 2 archive)
  set(rank_${library} ${rank})
  set(archive_${library} ${archive})
  list(APPEND libraries ${library})
  # Strong definitions only: inline functions and templates (weak) are
  # defined wherever they are used.
  execute_process(COMMAND ${NM} -g --defined-only ${archive}
    OUTPUT_VARIABLE defined RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "layer_symbol_check: ${NM} could not read ${archive}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" definitions "${defined}")
  foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" symbol "${definition}")
    if(NOT DEFINED defined_in_${symbol})
      set(defined_in_${symbol} ${library})
    endif()
  endforeach()
endforeach()

set(back_edges)
foreach(library ${libraries})
  execute_process(COMMAND ${NM} -g --undefined-only ${archive_${library}}
    OUTPUT_VARIABLE undefined ERROR_QUIET)
  string(REGEX MATCHALL "U [^\n]+" uses "${undefined}")
  list(REMOVE_DUPLICATES uses)
  foreach(use IN LISTS uses)
    string(REGEX REPLACE "^U " "" symbol "${use}")
    if(DEFINED defined_in_${symbol})
      set(owner ${defined_in_${symbol}})
      if(NOT owner STREQUAL library AND NOT rank_${owner} LESS rank_${library})
        list(APPEND back_edges "${library} uses ${symbol} of ${owner}")
      endif()
    endif()
  endforeach()
endforeach()

if(back_edges)
  list(SORT back_edges)
  list(JOIN back_edges "\n" report)
  message(NOTICE "${report}")
  message(FATAL_ERROR "A library uses a symbol of a layer above it or beside it (docs/ARCHITECTURE.md); reach it through a hook")
endif()
