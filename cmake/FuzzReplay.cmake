# The test of one fuzz target: replays the checked-in corpus, then tries RUNS more inputs
# mutated from a fixed SEED. New inputs go to a scratch folder that is emptied first, so the
# checked-in corpus stays as it is and every run starts from the same inputs. Seeds that the
# target's build generates into WORK/seeds are replayed too.
# cmake -DFUZZER=program -DCORPUS=folder -DWORK=folder -DSEED=n -DRUNS=n -P FuzzReplay.cmake

# Everything in WORK but the generated seeds is left from an earlier run: it goes, and the
# target gets a temporary folder, drives and registry of its own, so files that it or a
# parallel test writes cannot change what this run does.
file(GLOB leftovers ${WORK}/*)
list(FILTER leftovers EXCLUDE REGEX "/seeds$")
if(leftovers)
  file(REMOVE_RECURSE ${leftovers})
endif()
set(scratch ${WORK}/new)
file(MAKE_DIRECTORY ${scratch} ${WORK}/tmp ${WORK}/drives)
set(ENV{TMPDIR} ${WORK}/tmp)
set(ENV{ORM_DRIVES} ${WORK}/drives)
set(ENV{ORM_REGISTRY} ${WORK}/registry.reg)
set(generated)
if(IS_DIRECTORY ${WORK}/seeds)
  set(generated ${WORK}/seeds)
endif()
# Fixed addresses (no address-space randomisation), a fixed process id (a process namespace of
# its own, where the target is process 1), no rereading of the scratch folder during the run
# and no mutations built from compared values: otherwise pointer comparisons and indirect
# calls, the process id in the names of temporary files, and inputs reread on a timer make
# runs with the same seed differ. Searches with scripts/fuzz.sh need none of this.
set(fixed)
find_program(UNSHARE unshare)
if(UNSHARE)
  set(namespace ${UNSHARE} --user --map-root-user --pid --fork --kill-child)
  execute_process(COMMAND ${namespace} true RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
  if(NOT refused)
    list(APPEND fixed ${namespace})
  endif()
endif()
if(NOT fixed)
  message(WARNING "no process namespace (unshare): this run may differ from others")
endif()
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND fixed ${SETARCH} ${machine} -R)
else()
  message(WARNING "no setarch: this run may differ from others with the same seed")
endif()
execute_process(
  COMMAND ${fixed} ${FUZZER} -seed=${SEED} -runs=${RUNS} -reload=0 -use_cmp=0
          -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 -artifact_prefix=${WORK}/
          ${scratch} ${CORPUS} ${generated}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB crashes ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "The fuzz target failed (${result}) on the input ${crashes}.\n"
                      "Reproduce: ${FUZZER} INPUT. Once mended, keep the input as a case of the "
                      "unit tests and copy it into ${CORPUS}/.")
endif()
