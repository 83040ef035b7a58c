# Turns the passage table's data file into the C++ that passages/passage_table.cpp includes: one
# "...\n" literal a line, entry N on line N after the header, which the compiler joins into one
# text. It is kept a byte to a character: every caption is printable ASCII and U+00A0, whose
# byte is their UTF-16 code unit, so the table takes half the room of UTF-16 literals.
#
#   cmake -DINPUT=passages/passages.txt -DOUTPUT=generated/passages/passage_table.inc
#       -P make_passage_table_inc.cmake
#
# passages/passages.txt is UTF-8 without a byte order mark, LF line ends, and nothing but the 320
# captions, entry N on line N (tools/make_passage_table.py writes it; file(READ) takes a CR LF
# checkout of it as LF, so such a copy makes the same output). Captions hold ";" and
# brackets, which a CMake list would split or group, so the text is only ever handled as one
# string and never as a list. The output depends on the input alone, so every run writes the
# same bytes.
cmake_minimum_required(VERSION 3.25)

set(entries 320)

if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "usage: cmake -DINPUT=passages.txt -DOUTPUT=passage_table.inc "
        "-P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "${INPUT}: the passage table is missing")
endif()

file(READ "${INPUT}" bom LIMIT 3 HEX)
if(bom STREQUAL "efbbbf")
    message(FATAL_ERROR "${INPUT}: starts with a byte order mark; the table is plain UTF-8")
endif()
file(READ "${INPUT}" text)
if(NOT text MATCHES "\n$")
    string(APPEND text "\n")  # a last line without its newline still counts
endif()

string(ASCII 194 160 nbsp)  # U+00A0 in UTF-8
set(out "// Made from passages/passages.txt by cmake/make_passage_table_inc.cmake; do not edit.\n")
set(number 0)
while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} caption)
    math(EXPR after "${end} + 1")
    string(SUBSTRING "${text}" ${after} -1 text)
    math(EXPR number "${number} + 1")
    if(caption MATCHES "^[ \t]*$")
        message(FATAL_ERROR "${INPUT}:${number}: empty line; the table holds ${entries} "
            "captions, one to a line, and nothing else")
    endif()
    string(REPLACE "${nbsp}" "" ascii "${caption}")
    if(ascii MATCHES "[^ -~]")
        message(FATAL_ERROR "${INPUT}:${number}: a character other than printable ASCII and "
            "U+00A0, which the table cannot keep in a byte")
    endif()
    # As a C++ string literal: the escapes first, then the no-break space as its byte in octal,
    # which no digit after it can lengthen, as the source files are kept in ASCII.
    string(REPLACE "\\" "\\\\" caption "${caption}")
    string(REPLACE "\"" "\\\"" caption "${caption}")
    string(REPLACE "${nbsp}" "\\240" caption "${caption}")
    string(LENGTH "${number}" digits)
    math(EXPR width "3 - ${digits}")
    string(REPEAT " " ${width} padding)
    string(APPEND out "/* ${padding}${number} */ \"${caption}\\n\"\n")
endwhile()

if(NOT number EQUAL entries)
    message(FATAL_ERROR "${INPUT}: ${number} lines, where the table holds exactly ${entries} "
        "captions, one to a line")
endif()
file(WRITE "${OUTPUT}" "${out}")
