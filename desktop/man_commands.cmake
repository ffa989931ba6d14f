# The --help of every subcommand of PROGRAM, and of theirs, as a help2man
# include file: a section of its own, each help as the program prints it.
#   cmake -DPROGRAM=path/scuttel -DOUT=commands.h2m -P man_commands.cmake
get_filename_component(program_name ${PROGRAM} NAME)
set(text "[COMMANDS]\n")

# Appends the help of the command given by the words of ARGN, then those
# of the subcommands its help lists.
function(add_help)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed")
  endif()
  string(REPLACE ";" " " words "${ARGN}")
  if(ARGN)
    # The usage names the program by the path it was started with.
    string(REGEX REPLACE "Usage: [^ \n]+" "Usage: ${program_name}" shown "${help}")
    # roff reads a backslash, and a dot or quote that begins a line, as its own.
    string(REPLACE "\\" "\\e" shown "${shown}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" shown "${shown}")
    string(APPEND text ".SS \"${program_name} ${words}\"\n.nf\n${shown}.fi\n")
  endif()
  string(REGEX MATCH "\nSubcommands:\n([^\n]+\n)+" listed "${help}")
  string(REGEX MATCHALL "\n  [a-z]+ " names "${listed}")
  set(text "${text}" PARENT_SCOPE)
  foreach(entry ${names})
    string(STRIP "${entry}" subcommand)
    add_help(${ARGN} ${subcommand})
    set(text "${text}" PARENT_SCOPE)
  endforeach()
endfunction()

add_help()
file(WRITE ${OUT} "${text}")
