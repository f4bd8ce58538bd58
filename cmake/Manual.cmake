# The manual pages brindlectl(1) and brindle(1) and brindlectl's bash completion, written at build
# time by the programs themselves from the tables their --help prints, so they cannot drift apart.
# They land in share/ of the build folder (not the program folder) and are installed from there.
set(BRINDLE_SHARE_DIR ${PROJECT_BINARY_DIR}/share)
set(brindle_manual_files "")

# brindle_generate(OUTPUT TARGET ARGS...): runs TARGET with ARGS and keeps what it prints.
function(brindle_generate output target)
    get_filename_component(folder ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND sh -c "\"$0\" \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\""
                $<TARGET_FILE:${target}> ${ARGN} ${output}
        DEPENDS ${target}
        COMMENT "Writing ${output}"
        VERBATIM)
    set(brindle_manual_files ${brindle_manual_files} ${output} PARENT_SCOPE)
endfunction()

brindle_generate(${BRINDLE_SHARE_DIR}/man/man1/brindlectl.1 brindlectl --man)
brindle_generate(${BRINDLE_SHARE_DIR}/bash-completion/completions/brindlectl brindlectl
                 --bash-completion)
if(BRINDLE_GUI)
    brindle_generate(${BRINDLE_SHARE_DIR}/man/man1/brindle.1 brindle --man)
endif()
add_custom_target(manual ALL DEPENDS ${brindle_manual_files})

include(GNUInstallDirs)
install(DIRECTORY ${BRINDLE_SHARE_DIR}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${BRINDLE_SHARE_DIR}/bash-completion/completions/brindlectl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
