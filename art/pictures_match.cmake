# Draws and encodes the pictures afresh in WORK and compares them byte for byte with the
# ones kept in KEPT. Run with -DARTGEN=... -DCPRTOOL=... -DWORK=... -DKEPT=... -P.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ARTGEN} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "artgen failed (${rc})")
endif()
foreach(name k1 k5)
  execute_process(COMMAND ${CPRTOOL} encode ${WORK}/${name}.pbm ${WORK}/${name}.cpr
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cprtool encode ${name}.pbm failed (${rc})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.cpr
                          ${KEPT}/${name}.cpr RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${KEPT}/${name}.cpr is not what artgen and cprtool make now; "
                        "build the target pictures and copy its ${name}.cpr there")
  endif()
endforeach()
