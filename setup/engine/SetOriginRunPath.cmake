# Makes the programs of the payload find the libraries shipped beside them: their run path
# becomes $ORIGIN alone (the build folder's paths mean nothing on the installed machine).
# Usage: cmake -DFILES=a|b -P SetOriginRunPath.cmake
string(REPLACE "|" ";" files "${FILES}")
foreach(f IN LISTS files)
    file(RPATH_SET FILE "${f}" NEW_RPATH "$ORIGIN")
endforeach()
