# The layer check against a small tree of its own: each breach is refused with its file, line
# and rule, and what keeps to the layers passes.
#   cmake -DCHECK=cmake/CheckLayers.cmake -DQT_INCLUDE_DIR=... -DWORK_DIR=... -P this file
cmake_minimum_required(VERSION 3.25)

function(write_tree root)
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/Settings.h" "#pragma once\n#include <QString>\n")
    file(WRITE "${root}/catalogue/Entry.h" "#pragma once\n#include \"platform/Disk.h\"\n#include <QStringList>\n")
    file(WRITE "${root}/platform/Disk.h" "#pragma once\n#include <QFile>\n#include <QHostAddress>\n")
    file(WRITE "${root}/check/Checker.cpp" "#include \"catalogue/Entry.h\"\n#include \"Settings.h\"\n#include \"Checker.moc\"\n")
    file(WRITE "${root}/interchange/Reader.cpp" "#include \"catalogue/Entry.h\"\n#include <QtCore/QXmlStreamReader>\n")
    file(WRITE "${root}/ui/Window.cpp" "#include \"interchange/Reader.h\"\n#include <QWidget>\n#include \"resources/Picture.xpm\"\n")
    file(WRITE "${root}/cli/Command.cpp" "#include \"interchange/Reader.h\"\n#include <QCoreApplication>\n")
    file(WRITE "${root}/main.cpp" "#include \"ui/Window.h\"\n#include <QApplication>\n")
endfunction()

function(run_check root result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DQT_INCLUDE_DIR=${QT_INCLUDE_DIR}
                            -P ${CHECK}
                    RESULT_VARIABLE code ERROR_VARIABLE text OUTPUT_VARIABLE out)
    set(${result} ${code} PARENT_SCOPE)
    set(${output} "${text}${out}" PARENT_SCOPE)
endfunction()

set(root "${WORK_DIR}/layers")
write_tree("${root}")
run_check("${root}" code text)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "A tree that keeps to the layers was refused:\n${text}")
endif()

# One breach of each rule.
file(APPEND "${root}/check/Checker.cpp" "\n#include \"ui/Window.h\"\n")
file(APPEND "${root}/platform/Disk.h" "#include <QtWidgets/QWidget>\n")
file(APPEND "${root}/catalogue/Entry.h" "#include \"check/Checker.h\"\n")
file(APPEND "${root}/platform/Disk.h" "#include \"catalogue/Entry.h\"\n")
file(APPEND "${root}/interchange/Reader.cpp" "#include <QUrlQuery>\n#include <QNetworkReply>\n#include \"cli/Command.h\"\n")
file(APPEND "${root}/cli/Command.cpp" "#include <QClipboard>\n#include \"ui/Window.h\"\n")
file(APPEND "${root}/Settings.h" "#include <QtGui/QColor>\n")
run_check("${root}" code text)
if(code EQUAL 0)
    message(FATAL_ERROR "The breaches passed the check:\n${text}")
endif()
set(expected
    "src/check/Checker.cpp:5: includes \"ui/Window.h\", but the core (catalogue/, check/, platform/) may not use the window (ui/)"
    "src/platform/Disk.h:4: includes <QtWidgets/QWidget> of QtWidgets, but the core (catalogue/, check/, platform/) may use only QtCore, QtNetwork"
    "src/catalogue/Entry.h:4: includes \"check/Checker.h\", but the catalogue and the services may not use the checker (check/)"
    "src/platform/Disk.h:5: includes \"catalogue/Entry.h\", but the services (platform/) may not use the catalogue (catalogue/)"
    "src/interchange/Reader.cpp:4: includes <QNetworkReply> of QtNetwork, but the bookmark formats (interchange/) may use only QtCore"
    "src/interchange/Reader.cpp:5: includes \"cli/Command.h\", but the bookmark formats (interchange/) may not use the command line (cli/)"
    "src/cli/Command.cpp:3: includes <QClipboard> of QtGui, but the command line (cli/) may use only QtCore, QtNetwork"
    "src/cli/Command.cpp:4: includes \"ui/Window.h\", but the command line (cli/) may not use the window (ui/)"
    "src/Settings.h:3: includes <QtGui/QColor> of QtGui, but the core (catalogue/, check/, platform/) may use only QtCore, QtNetwork")
string(REPLACE "\n" " " flat "${text}")
string(REGEX REPLACE "[ ]+" " " flat "${flat}")
foreach(line IN LISTS expected)
    string(FIND "${flat}" "${line}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "The check did not say:\n  ${line}\nIt said:\n${text}")
    endif()
endforeach()
# Allowed includes of the same files stay unnamed.
foreach(allowed "src/ui/Window.cpp" "src/main.cpp" "QUrlQuery" "Checker.moc")
    string(FIND "${flat}" "${allowed}" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "The check named an allowed include (${allowed}):\n${text}")
    endif()
endforeach()
message(STATUS "The layer check refuses each breach and passes the rest.")
