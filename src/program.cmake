# The program and what installs it (the "program" component): the same in a full build and in a
# build of the program alone against another folder's libraries (VEYLA_LIBRARIES_FROM).
add_executable(veyla main/main.cpp)
target_link_libraries(veyla PRIVATE veyla_app veyla_gtk)
# The program folder of a release: the executable (the start page and icon are compiled in), the
# engine's own build as "kestrow" when VEYLA_ENGINE_DIR names one, and the installation's mark,
# written by the last rule below, which lists the engine's files too.
install(TARGETS veyla RUNTIME DESTINATION "${VEYLA_PROGRAM_DIR}" COMPONENT program)
if(VEYLA_ENGINE_DIR)
  install(DIRECTORY "${VEYLA_ENGINE_DIR}/" DESTINATION "${VEYLA_PROGRAM_DIR}/kestrow"
          USE_SOURCE_PERMISSIONS COMPONENT program)
endif()

# The launcher, for a system-wide installation: the desktop entry in share/applications and its
# icon in share/icons/hicolor, laid down by the program's own code (the program lays the same
# down for its user) into a staging folder, then installed from there. Outside the program folder,
# so neither in its mark nor in a release package.
add_executable(veyla_install_launcher main/install_launcher.cpp)
target_link_libraries(veyla_install_launcher PRIVATE veyla_config veyla_gtk_desktop)
add_dependencies(veyla veyla_install_launcher)  # what builds the program builds what installs it
set(launcher_staging "${CMAKE_CURRENT_BINARY_DIR}/launcher-staging")
install(CODE "
  file(REMOVE_RECURSE [[${launcher_staging}]])
  execute_process(
    COMMAND [[$<TARGET_FILE:veyla_install_launcher>]] [[${launcher_staging}]]
            \"\${CMAKE_INSTALL_PREFIX}/${VEYLA_PROGRAM_DIR}/$<TARGET_FILE_NAME:veyla>\"
    COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share\" TYPE DIRECTORY
       FILES [[${launcher_staging}/applications]] [[${launcher_staging}/icons]]
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
" COMPONENT program)

# Last of the component's rules, so it sees every file they laid down.
install(CODE "set(VEYLA_PROGRAM_DIR [[${VEYLA_PROGRAM_DIR}]])" COMPONENT program)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/program_mark.cmake COMPONENT program)
