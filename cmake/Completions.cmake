# Writes zlmr's shell completions, which zlmr makes from its own table of commands and options:
# OUTPUT/zlmr for bash, OUTPUT/_zlmr for zsh, OUTPUT/zlmr.fish for fish. Run with -DZLMR= the
# program and -DOUTPUT= the folder.
file(MAKE_DIRECTORY "${OUTPUT}")
foreach(shell_and_file "bash:zlmr" "zsh:_zlmr" "fish:zlmr.fish")
    string(REPLACE ":" ";" pair "${shell_and_file}")
    list(GET pair 0 shell)
    list(GET pair 1 file)
    execute_process(COMMAND "${ZLMR}" completions ${shell} OUTPUT_FILE "${OUTPUT}/${file}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "zlmr completions ${shell} failed: ${status}")
    endif()
endforeach()
