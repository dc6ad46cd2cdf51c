# The layer check rejects a planted back edge: cmake -DCHECK=layer_check.cmake -DWORK=DIR -P layer_check_test.cmake
# A small tree with downward includes passes; the same tree with an include
# from foundation up into the session, or between console and access, fails
# and names the file, its line and the include.
file(REMOVE_RECURSE ${WORK})

function(write_tree)
  file(WRITE ${WORK}/foundation/dos_files.cc "#include \"foundation/dos_files.h\"\n#include \"platform/host_files.h\"\n")
  file(WRITE ${WORK}/door/door_run.cc "#include \"caller_io/output.h\"\n#include \"serial/com_port.h\"\n")
  file(WRITE ${WORK}/caller_io/output.cc "#include \"door/session_state.h\"\n#include \"screen/local_screen.h\"\n")
  file(WRITE ${WORK}/console/chat.cc "#include \"door/console_hooks.h\"\n")
  file(WRITE ${WORK}/game/game_flow.cc "#include \"console/chat.h\"\n#include \"access/display_access.h\"\n")
endfunction()

function(run_check expect_pass what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(check_output "${out}${err}" PARENT_SCOPE)
  if(expect_pass AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: the check failed on a tree without back edges:\n${out}${err}")
  elseif(NOT expect_pass AND result EQUAL 0)
    message(FATAL_ERROR "${what}: the check let a back edge through")
  endif()
endfunction()

function(expect_named text)
  string(FIND "${check_output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's report does not name \"${text}\":\n${check_output}")
  endif()
endfunction()

write_tree()
run_check(TRUE "downward includes")

file(APPEND ${WORK}/foundation/dos_files.cc "#include \"door/session_state.h\"\n")
run_check(FALSE "foundation including the session")
expect_named("foundation/dos_files.cc:3: foundation includes \"door/session_state.h\" of session")

write_tree()
file(WRITE ${WORK}/serial/com_port.cc "#include \"serial/com_port.h\"\n  #  include \"caller_io/output_state.h\"\n")
run_check(FALSE "serial including the session, indented")
expect_named("serial/com_port.cc:2:")

write_tree()
file(APPEND ${WORK}/console/chat.cc "#include \"access/display_access.h\"\n")
run_check(FALSE "console including access")
expect_named("console/chat.cc:2: console includes \"access/display_access.h\" of access")

write_tree()
file(WRITE ${WORK}/door/door_run_test.cc "#include \"console/sysop_keys.h\"\n")
run_check(FALSE "a session test including the console")
expect_named("door/door_run_test.cc:1:")

file(REMOVE_RECURSE ${WORK})
