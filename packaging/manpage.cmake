# Writes cellvet.1 (roff) from `cellvet --help` and `cellvet help SUBCOMMAND`.
# Run as: cmake -DCELLVET=<binary> -DOUT=<file> -DVERSION=<x.y.z> -P manpage.cmake

function(help_of out_var)
  execute_process(COMMAND ${CELLVET} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CELLVET} ${ARGN} failed: ${err}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Help text as literal roff: backslashes doubled, a leading dot or quote defused.
function(roff_literal out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

help_of(main --help)
# The subcommands are the names listed under SUBCOMMANDS.
string(REGEX REPLACE ".*\n[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:\n" "" listing "${main}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" names "${listing}")

roff_literal(main_roff "${main}")
set(page ".TH CELLVET 1 \"\" \"cellvet ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ncellvet \\- Excel audit & diff CLI for AI agents\n")
string(APPEND page ".SH SYNOPSIS\n.B cellvet\n\\fISUBCOMMAND\\fR [\\fIOPTIONS\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${main_roff}.fi\n")
string(APPEND page ".SH SUBCOMMANDS\n")
foreach(entry IN LISTS names)
  string(STRIP "${entry}" name)
  if(name STREQUAL "help")
    continue()
  endif()
  help_of(sub help ${name})
  roff_literal(sub_roff "${sub}")
  string(APPEND page ".SS ${name}\n.nf\n${sub_roff}.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS\n0 nothing found, 1 problems found (see \\-\\-fail\\-on), 2 an error or usage error.\n")
file(WRITE ${OUT} "${page}")
