# Turns the linked program into build/vaveva.
#   MODE=pad : strip it, then pad_program drops the section headers, checks
#              that it is a static program no larger than SIZE_LIMIT and
#              pads it with zero bytes to PAD_SIZE.
#   MODE=copy: copy it unchanged (sanitizer builds).
if(MODE STREQUAL "copy")
  file(COPY_FILE "${INPUT}" "${OUTPUT}")
  return()
endif()
set(stripped "${OUTPUT}.stripped")
execute_process(COMMAND "${STRIP}" --strip-all -R .comment -o "${stripped}" "${INPUT}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "strip failed on ${INPUT}")
endif()
execute_process(COMMAND "${PADDER}" "${stripped}" "${OUTPUT}.padded" ${PAD_SIZE} ${SIZE_LIMIT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The program cannot be padded (see above).")
endif()
file(REMOVE "${stripped}")
file(RENAME "${OUTPUT}.padded" "${OUTPUT}")
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
