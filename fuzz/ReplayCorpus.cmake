# Replays one fuzz target's corpus: every file in the corpus folder is run once, with a fixed seed and
# no time limit, so the suite runs exactly the same inputs every time and cannot fail on a lucky one.
# Exploring for new inputs is scripts/fuzz.sh's job; what it finds is added to the corpus.
#   cmake -DFUZZER=<executable> -DCORPUS=<corpus folder> -DWORK=<scratch folder> -P ReplayCorpus.cmake
foreach(var FUZZER CORPUS WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ReplayCorpus.cmake needs -D${var}=...")
    endif()
endforeach()

file(GLOB inputs LIST_DIRECTORIES false "${CORPUS}/*")
list(LENGTH inputs count)
if(count EQUAL 0)
    message(FATAL_ERROR "${CORPUS} holds no inputs")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
    COMMAND "${FUZZER}" -seed=1 -runs=1 -timeout=0 ${inputs}
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_FILE "${WORK}/replay.log"
    ERROR_FILE "${WORK}/replay.log"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(READ "${WORK}/replay.log" log)
    string(REGEX MATCHALL "Running: [^\n]*" ran "${log}")
    set(failing "the input named last above")
    if(ran)
        list(GET ran -1 failing)
    endif()
    message(FATAL_ERROR "${log}\n${FUZZER} failed (${result}) on ${failing}\n"
                        "Reproduce with: ${FUZZER} <that file>")
endif()
message(STATUS "${count} inputs of ${CORPUS} replayed")
