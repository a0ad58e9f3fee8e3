# Builds every sample movie: draws the assets, then runs vev make on each manifest.
# cmake -DVEV=... -DPYTHON=... -DSRC=samples-source-dir -DOUT=output-dir -P build_samples.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${line}")
  endif()
endfunction()

set(WORK ${OUT}/work)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${PYTHON} ${SRC}/generate.py ${WORK})
foreach(name demo separate packed drift wander burst sparkle random)
  file(COPY ${SRC}/${name} DESTINATION ${WORK})
endforeach()

# Embedded movies: one file each.
foreach(name demo drift wander burst sparkle random)
  run(${VEV} make ${WORK}/${name}/movie.json -o ${OUT}/${name}.vev)
endforeach()

# A project naming separate actor and sound files, which lie in a folder beside it.
file(MAKE_DIRECTORY ${OUT}/separate)
run(${VEV} make ${WORK}/separate/fish.json -o ${OUT}/separate/fish.act)
run(${VEV} make ${WORK}/separate/leaf.json -o ${OUT}/separate/leaf.act)
file(COPY ${WORK}/assets/theme.wav ${WORK}/assets/pop.wav DESTINATION ${OUT}/separate)
run(${VEV} make ${WORK}/separate/movie.json -o ${OUT}/separate.vev)

# A packed project: the archive carries the project and the files it names.
file(MAKE_DIRECTORY ${WORK}/packed/packed)
run(${VEV} make ${WORK}/packed/spark.json -o ${WORK}/packed/packed/spark.act)
run(${VEV} make ${WORK}/packed/star.json -o ${WORK}/packed/packed/star.act)
file(COPY ${WORK}/assets/theme.wav ${WORK}/assets/bell.wav DESTINATION ${WORK}/packed/packed)
run(${VEV} make ${WORK}/packed/movie.json --packed -o ${OUT}/packed.vev)
file(WRITE ${OUT}/samples.stamp "built\n")
