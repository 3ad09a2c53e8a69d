# Makes afresh the home of each test: HOMES/NAME with the XDG folders the build points the test
# at, the runtime folder the user's alone. TESTS is the names, separated by commas.
file(REMOVE_RECURSE "${HOMES}")
string(REPLACE "," ";" names "${TESTS}")
foreach(name IN LISTS names)
    set(home "${HOMES}/${name}")
    file(MAKE_DIRECTORY "${home}/.config" "${home}/.local/share" "${home}/.cache"
         "${home}/.local/state" "${home}/runtime")
    file(CHMOD "${home}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
