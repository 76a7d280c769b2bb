# Runs the app on a data folder with a corrupt preferences store and reads its log file back with
# lantern-logcat: the run's first line and the store's error, logged after the last frame, are both in it.
# -DAPP=<lantern-launcher> -DLOGCAT=<lantern-logcat> -DDATA=<fresh data folder>
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
file(WRITE "${DATA}/preferences.dat" "this is not a preferences store\n")

execute_process(COMMAND "${APP}" --data-dir "${DATA}" --frames 3 --headless
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lantern-launcher exited with ${rc}:\n${out}\n${err}")
endif()
file(GLOB logs "${DATA}/flogs/Log_*.txt")
list(LENGTH logs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one log file in ${DATA}/flogs, found ${count}: ${logs}")
endif()
execute_process(COMMAND "${LOGCAT}" ${logs} RESULT_VARIABLE rc OUTPUT_VARIABLE records ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lantern-logcat exited with ${rc}: ${err}")
endif()

foreach(expected
    "lantern-launcher: data folder ${DATA}"
    "lantern-launcher: exiting after"
    "Preferences: the store ${DATA}/preferences.dat is corrupt")
  string(FIND "${records}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the log file lacks \"${expected}\"; it holds:\n${records}")
  endif()
endforeach()
