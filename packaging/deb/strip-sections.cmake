# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree before the .deb is made: the
# programs keep no compiler notes (.comment, .note), as Debian's own strip step leaves them.
# The install step has stripped their symbols already (CPACK_STRIP_FILES).
if(NOT CPACK_VEV_STRIP)
  message(FATAL_ERROR "No strip program known (CMAKE_STRIP): the programs keep their .comment sections")
endif()
file(GLOB_RECURSE _vev_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_f ${_vev_staged})
  if(IS_SYMLINK "${_f}")
    continue()
  endif()
  file(READ "${_f}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_VEV_STRIP}" --remove-section=.comment --remove-section=.note "${_f}"
    RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "strip ${_f}: ${_err}")
  endif()
  message(STATUS "Without compiler notes: ${_f}")
endforeach()
