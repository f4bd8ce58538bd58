# `make install`: the program folder stays whole under lib/brindle/ (the program finds its skins,
# help, language files and the device service library beside itself), with a link in bin/, the
# udev rule that gives the logged-in user the keyboard, and the desktop integration files.
include(GNUInstallDirs)

set(BRINDLE_INSTALL_FOLDER lib/brindle)

# Everything the build put into the program folder: programs, libHidServ.so, Skins/ (with the
# generated pictures), Help/, icons/, language files.
install(DIRECTORY ${BRINDLE_BIN_DIR}/ DESTINATION ${BRINDLE_INSTALL_FOLDER}
        USE_SOURCE_PERMISSIONS
        PATTERN "*_tests" EXCLUDE
        PATTERN "*_bench" EXCLUDE
        PATTERN "*_fuzz" EXCLUDE)

# bin/brindle and bin/brindlectl: relative links into the program folder.
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    foreach(program brindle brindlectl)
        file(CREATE_LINK ../${BRINDLE_INSTALL_FOLDER}/\${program} \"\${bin}/\${program}\" SYMBOLIC)
    endforeach()
")

# The udev rule goes where udev reads rules, whatever the prefix: udev never looks below
# /usr/local. The folder is udev's own (the udevdir variable of its pkg-config file), normally
# /usr/lib/udev; DESTDIR stages it like everything else. BRINDLE_UDEV_DIR overrides it.
if(NOT BRINDLE_UDEV_DIR)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_get_variable(brindle_udevdir udev udevdir)
    endif()
    if(NOT brindle_udevdir)
        set(brindle_udevdir /usr/lib/udev)
    endif()
    set(BRINDLE_UDEV_DIR ${brindle_udevdir} CACHE PATH "udev's folder; the rule goes into its rules.d")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/70-brindle.rules
        DESTINATION ${BRINDLE_UDEV_DIR}/rules.d)
install(CODE "
    message(STATUS \"udev rule installed as \$ENV{DESTDIR}${BRINDLE_UDEV_DIR}/rules.d/70-brindle.rules; \"
                   \"reload the rules and re-plug the keyboard with: \"
                   \"sudo udevadm control --reload-rules && sudo udevadm trigger\")
")
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/brindle.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/io.github.keyweave.Brindle.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/brindle.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
