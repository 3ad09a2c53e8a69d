# Refuses an include that reaches across the layers of src/, and names the file, the line and
# the rule it breaks. Run in script mode:
#   cmake -DSOURCE_DIR=src -DQT_INCLUDE_DIR=<the folder that holds QtCore/> [-DSTAMP=file]
#         -P CheckLayers.cmake
# The layers, lowest first; each may include its own headers and those of the layers it names:
#   core         catalogue/, check/, platform/ and Settings.h: Qt Core and Network
#                (inside it, catalogue/ and platform/ include nothing of check/, and
#                platform/ nothing of catalogue/: the checker sees the catalogue and the
#                services, never the other way round)
#   interchange  interchange/, on the core: Qt Core alone
#   window       ui/ and resources/, on the core and interchange: Qt Core, Network, Gui,
#                Widgets
#   command line cli/, on the core and interchange: Qt Core and Network
# main.cpp starts the window and cli/main.cpp zlmr; each is held to its program's layer.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckLayers: SOURCE_DIR names no folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The layer of a file, by its path below SOURCE_DIR.
function(layer_of relative out)
    if(relative MATCHES "^(catalogue|check|platform)/" OR relative MATCHES "^[^/]+\\.h$")
        set(${out} core PARENT_SCOPE)
    elseif(relative MATCHES "^interchange/")
        set(${out} interchange PARENT_SCOPE)
    elseif(relative MATCHES "^(ui|resources)/" OR relative STREQUAL "main.cpp")
        set(${out} window PARENT_SCOPE)
    elseif(relative MATCHES "^cli/")
        set(${out} cli PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

set(core_uses core)
set(interchange_uses core interchange)
set(window_uses core interchange window)
set(cli_uses core interchange cli)
set(core_qt QtCore QtNetwork)
set(interchange_qt QtCore)
set(window_qt QtCore QtNetwork QtGui QtWidgets)
set(cli_qt QtCore QtNetwork)
set(core_name "the core (catalogue/, check/, platform/)")
set(interchange_name "the bookmark formats (interchange/)")
set(window_name "the window (ui/)")
set(cli_name "the command line (cli/)")

# The Qt module a header belongs to: QtWidgets for <QtWidgets/QWidget> and for <QWidget>.
function(qt_module_of header out)
    set(${out} "" PARENT_SCOPE)
    if(header MATCHES "^(Qt[A-Za-z]+)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
    endif()
    if(NOT header MATCHES "^Q[A-Za-z0-9]+$" OR NOT QT_INCLUDE_DIR)
        return()
    endif()
    foreach(module IN LISTS qt_modules)
        if(EXISTS "${QT_INCLUDE_DIR}/${module}/${header}")
            set(${out} "${module}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

set(qt_modules)
if(QT_INCLUDE_DIR)
    file(GLOB module_dirs LIST_DIRECTORIES true RELATIVE "${QT_INCLUDE_DIR}" "${QT_INCLUDE_DIR}/Qt*")
    foreach(module IN LISTS module_dirs)
        if(IS_DIRECTORY "${QT_INCLUDE_DIR}/${module}")
            list(APPEND qt_modules "${module}")
        endif()
    endforeach()
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT sources)
set(breaches)
foreach(relative IN LISTS sources)
    layer_of("${relative}" layer)
    if(NOT layer)
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "^[ \t]*#[ \t]*include")
    if(NOT lines)
        continue()
    endif()
    file(READ "${SOURCE_DIR}/${relative}" content)
    foreach(line IN LISTS lines)
        # The line's number: the line ends before its first occurrence, plus one.
        string(FIND "${content}" "${line}" offset)
        string(SUBSTRING "${content}" 0 ${offset} before)
        string(REGEX MATCHALL "\n" ends "${before}")
        list(LENGTH ends number)
        math(EXPR number "${number} + 1")
        set(where "src/${relative}:${number}")
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            # A header beside the file, or one the build makes (moc's output, a resource).
            if(NOT header MATCHES "/" AND NOT header MATCHES "^[^/]+\\.h$")
                continue()
            endif()
            if(NOT header MATCHES "/" AND NOT EXISTS "${SOURCE_DIR}/${header}")
                continue()
            endif()
            layer_of("${header}" target)
            if(NOT target)
                continue()
            endif()
            if(NOT target IN_LIST ${layer}_uses)
                list(APPEND breaches
                     "${where}: includes \"${header}\", but ${${layer}_name} may not use ${${target}_name}")
            elseif(layer STREQUAL "core")
                if(header MATCHES "^check/" AND relative MATCHES "^(catalogue|platform)/")
                    list(APPEND breaches
                         "${where}: includes \"${header}\", but the catalogue and the services may not use the checker (check/)")
                elseif(header MATCHES "^catalogue/" AND relative MATCHES "^platform/")
                    list(APPEND breaches
                         "${where}: includes \"${header}\", but the services (platform/) may not use the catalogue (catalogue/)")
                endif()
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            qt_module_of("${CMAKE_MATCH_1}" module)
            if(module AND NOT module IN_LIST ${layer}_qt)
                string(REPLACE ";" ", " allowed "${${layer}_qt}")
                list(APPEND breaches
                     "${where}: includes <${CMAKE_MATCH_1}> of ${module}, but ${${layer}_name} may use only ${allowed}")
            endif()
        endif()
    endforeach()
endforeach()

if(breaches)
    list(LENGTH breaches count)
    string(REPLACE ";" "\n  " text "${breaches}")
    message(FATAL_ERROR "An include reaches across the layers (${count}):\n  ${text}\n"
                        "See the layers in README.md, \"Working on the code\".")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
