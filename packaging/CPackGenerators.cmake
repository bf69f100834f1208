# Read by CPack for each generator. The system package carries the marker of a system-wide install;
# the portable archive and the disk image install only the Runtime component, so their copies keep
# the settings beside the bundle.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    string(REPLACE ";ALL;" ";Runtime;" CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_INSTALL_CMAKE_PROJECTS}")
endif()
