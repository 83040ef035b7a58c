# The passage table's C++, made at build time from the data file passages/passages.txt (one
# caption a line, entry N on line N; see tools/make_passage_table.py) by a CMake script, so that
# no build needs Python. Sets out_var to the path of the generated passage_table.inc, which sits
# under ${CMAKE_BINARY_DIR}/generated as passages/passage_table.inc; list it among the sources of
# a target in the directory that calls this, which runs the command before it compiles.
function(orvanel_passage_table out_var)
    set(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
    cmake_path(ABSOLUTE_PATH root NORMALIZE)
    set(data ${root}/passages/passages.txt)
    set(script ${root}/cmake/make_passage_table_inc.cmake)
    set(output ${CMAKE_BINARY_DIR}/generated/passages/passage_table.inc)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${data} -DOUTPUT=${output} -P ${script}
        DEPENDS ${data} ${script}
        COMMENT "Making the passage table from passages/passages.txt"
        VERBATIM)
    set(${out_var} ${output} PARENT_SCOPE)
endfunction()
