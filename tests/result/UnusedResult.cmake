# A Result that nobody looks at fails the build with the project's warnings as errors; one that
# is looked at, or passed over in so many words, compiles.
#   cmake -DCOMPILER=c++ -DINCLUDES=src|qt... -DWORK_DIR=... -P this file
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only -fPIC -Wall -Wextra -Werror)
foreach(folder IN LISTS includes)
    list(APPEND flags "-I${folder}")
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}")

function(compile name body code output)
    set(source "${WORK_DIR}/${name}.cpp")
    file(WRITE "${source}" "#include \"Result.h\"\nResult<int> parsed();\nResult<void> saved();\n"
                           "int use()\n{\n${body}}\n")
    execute_process(COMMAND ${COMPILER} ${flags} ${source}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${code} ${status} PARENT_SCOPE)
    set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

compile(looked "    (void)saved();\n    if (!saved())\n        return -1;\n    return parsed().value_or(0);\n"
        code text)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "Results that are looked at did not compile:\n${text}")
endif()

foreach(call parsed saved)
    compile(unused_${call} "    ${call}();\n    return 0;\n" code text)
    if(code EQUAL 0 OR NOT text MATCHES "nodiscard")
        message(FATAL_ERROR "The result of ${call}() that nobody looks at was let through:\n${text}")
    endif()
endforeach()
