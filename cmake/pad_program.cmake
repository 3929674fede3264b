# Turns the linked program into build/vaveva.
#   MODE=pad : strip it, check that it fits, pad it with zero bytes to PAD_SIZE.
#   MODE=copy: copy it unchanged (sanitizer builds).
if(MODE STREQUAL "copy")
  file(COPY_FILE "${INPUT}" "${OUTPUT}")
  return()
endif()
set(stripped "${OUTPUT}.stripped")
execute_process(COMMAND "${STRIP}" --strip-all -R .comment -R .note.gnu.property
                        -R .note.ABI-tag -o "${stripped}" "${INPUT}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "strip failed on ${INPUT}")
endif()
file(SIZE "${stripped}" size)
math(EXPR headroom "${PAD_SIZE} - ${size}")
if(size GREATER PAD_SIZE)
  message(FATAL_ERROR "The stripped program is ${size} bytes, over the padded size of "
                      "${PAD_SIZE}: an archive appended to it would start outside the "
                      "search window. Make the program smaller.")
endif()
message(STATUS "vaveva: stripped ${size} bytes, padded to ${PAD_SIZE} (headroom ${headroom})")
execute_process(COMMAND truncate -s ${PAD_SIZE} "${stripped}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "padding failed")
endif()
file(RENAME "${stripped}" "${OUTPUT}")
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
