cmake_minimum_required(VERSION 3.25)
# Writes a manual page (man(7) roff) from a command's --help text, which Qt's QCommandLineParser
# writes as "Usage: ..." with the description under it, then "Options:" with one option a line and
# its text continued on indented lines. Run at build time by packaging/CMakeLists.txt:
#   cmake -DPROGRAM=<executable> -DNAME=<command> -DWHATIS=<one line> -DSOURCE=<"Name version">
#         -DDATE=<YYYY-MM-DD> -DOUTPUT=<file> -P ManPage.cmake
foreach(variable IN ITEMS PROGRAM NAME WHATIS SOURCE DATE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManPage.cmake: -D${variable}=... is missing")
    endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "ManPage.cmake: ${PROGRAM} --help failed (${result})")
endif()

# Text as roff reads it: backslashes and minus signs escaped, no line beginning with a control
# character.
function(roff_text text out_var)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(part usage)
set(description "")
set(options "")
foreach(line IN LISTS lines)
    if(part STREQUAL "usage")
        if(line MATCHES "^Usage: ")
            set(part description)
        endif()
    elseif(part STREQUAL "description")
        if(line STREQUAL "")
            set(part between)
        else()
            roff_text("${line}" line)
            string(APPEND description "${line}\n")
        endif()
    elseif(line STREQUAL "Options:")
        set(part options)
    elseif(part STREQUAL "options" AND line MATCHES "^  (-[^ ]*(, -[^ ]*)?)( (<[^>]+>))?(  +(.*))?$")
        set(names "${CMAKE_MATCH_1}")
        set(value "${CMAKE_MATCH_4}")
        set(text "${CMAKE_MATCH_6}")
        string(REPLACE "-" "\\-" names "${names}")
        string(REPLACE ", " "\\fR, \\fB" names "${names}")
        string(APPEND options ".TP\n\\fB${names}\\fR")
        if(value)
            string(REGEX REPLACE "^<(.*)>$" "\\1" value "${value}")
            string(APPEND options " \\fI${value}\\fR")
        endif()
        string(APPEND options "\n")
        if(text)
            roff_text("${text}" text)
            string(APPEND options "${text}\n")
        endif()
    elseif(part STREQUAL "options" AND line MATCHES "^     +([^ ].*)$")
        roff_text("${CMAKE_MATCH_1}" text)
        string(APPEND options "${text}\n")
    elseif(part STREQUAL "options" AND NOT line STREQUAL "")
        message(FATAL_ERROR "ManPage.cmake: a line of ${NAME} --help that is no option: ${line}")
    endif()
endforeach()
if(description STREQUAL "" OR options STREQUAL "")
    message(FATAL_ERROR "ManPage.cmake: ${NAME} --help has no description or no options")
endif()

string(TOUPPER "${NAME}" title)
roff_text("${NAME}" name_roff)
roff_text("${WHATIS}" whatis_roff)
file(WRITE "${OUTPUT}.tmp"
    ".\\\" Generated from \"${NAME} --help\" by the build; do not edit.\n"
    ".TH ${title} 1 \"${DATE}\" \"${SOURCE}\" \"User Commands\"\n"
    ".SH NAME\n${name_roff} \\- ${whatis_roff}\n"
    ".SH SYNOPSIS\n.B ${name_roff}\n[\\fIoptions\\fR]\n"
    ".SH DESCRIPTION\n${description}"
    ".SH OPTIONS\n${options}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
