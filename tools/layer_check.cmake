# The layers' include check: cmake -DROOT=SOURCE_DIR [-DSTAMP=FILE] -P layer_check.cmake
# Every #include "FOLDER/..." in a kit folder must name a folder of the same
# library or of a layer below (docs/ARCHITECTURE.md); any other fails with the
# file, the line and the include. The tests of a folder are held to the same
# rule. STAMP is touched when the tree passes, for the build's dependency.
# The layers, bottom up: folder, rank, library. Folders of one rank but
# different libraries (console and access) may not include each other.
set(kit_layers
  platform:1:platform
  foundation:2:foundation
  serial:3:serial
  screen:4:screen
  caller_io:5:session
  door:5:session
  console:6:console
  access:6:access
  game:7:game)

if(NOT ROOT)
  message(FATAL_ERROR "layer_check: ROOT (the source tree) is not set")
endif()
set(folders)
foreach(entry ${kit_layers})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 folder)
  list(GET parts 1 rank_${folder})
  list(GET parts 2 library_${folder})
  list(APPEND folders ${folder})
endforeach()

set(back_edges)
foreach(folder ${folders})
  file(GLOB sources ${ROOT}/${folder}/*.cc ${ROOT}/${folder}/*.h)
  list(SORT sources)
  foreach(source ${sources})
    file(STRINGS ${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z_0-9]+)/[^\"]*\"")
        set(target ${CMAKE_MATCH_1})
        string(REGEX MATCH "\"[^\"]*\"" included "${line}")
        if(DEFINED rank_${target})
          if(rank_${target} GREATER rank_${folder}
             OR (rank_${target} EQUAL rank_${folder} AND NOT library_${target} STREQUAL library_${folder}))
            file(RELATIVE_PATH shown ${ROOT} ${source})
            list(APPEND back_edges "${shown}:${number}: ${library_${folder}} includes ${included} of ${library_${target}}, a layer it may not reach")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(back_edges)
  # One line each, unwrapped, then the failure.
  list(JOIN back_edges "\n" report)
  message(NOTICE "${report}")
  message(FATAL_ERROR "An include runs up a layer (docs/ARCHITECTURE.md); reach the layer above through a hook")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
