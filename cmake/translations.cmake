# The translation catalogues: po/<language>/<domain>.po, compiled into the shipped files, where the programs find
# them and which the installation takes along. scripts/translations keeps them in step with the sources.
find_program(MSGFMT msgfmt REQUIRED)

file(GLOB catalogues CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*/*.po)
set(compiled)
foreach(catalogue IN LISTS catalogues)
    get_filename_component(domain ${catalogue} NAME_WE)
    get_filename_component(language ${catalogue} DIRECTORY)
    get_filename_component(language ${language} NAME)
    set(folder ${QX5_SHARE_DIR}/locale/${language}/LC_MESSAGES)
    add_custom_command(
        OUTPUT ${folder}/${domain}.mo
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${MSGFMT} --check --check-accelerators=& --output-file=${folder}/${domain}.mo ${catalogue}
        DEPENDS ${catalogue}
        COMMENT "Compiling the ${language} catalogue of ${domain}"
        VERBATIM)
    list(APPEND compiled ${folder}/${domain}.mo)
endforeach()
add_custom_target(catalogues ALL DEPENDS ${compiled})
