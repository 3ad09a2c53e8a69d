# Copies each default catalogue into TARGET_DIR unless a file of that name is already there.
file(GLOB defaults "${SOURCE_DIR}/*.zlmr")
file(MAKE_DIRECTORY "${TARGET_DIR}")
foreach(catalogue IN LISTS defaults)
    get_filename_component(name "${catalogue}" NAME)
    if(NOT EXISTS "${TARGET_DIR}/${name}")
        file(COPY "${catalogue}" DESTINATION "${TARGET_DIR}")
    endif()
endforeach()
