# The catalogue templates: one per text domain, from the texts that the sources mark for translation.
# Translators start from build/<preset>/po/<domain>.pot; no translation is shipped.
find_program(XGETTEXT xgettext REQUIRED)

function(qx5_translation_template domain)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
    set(keywords)
    foreach(keyword IN LISTS ARGN)
        list(APPEND keywords --keyword=${keyword})
    endforeach()
    set(template ${CMAKE_BINARY_DIR}/po/${domain}.pot)
    add_custom_command(
        OUTPUT ${template}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
        COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=/// -k ${keywords}
                --package-name=QX5 --default-domain=${domain} --sort-by-file --output=${template} ${sources}
        DEPENDS ${sources}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Extracting the texts of ${domain}"
        VERBATIM)
    add_custom_target(pot_${domain} ALL DEPENDS ${template})
endfunction()

qx5_translation_template(qx5 Tr TrNoop)
qx5_translation_template(common TrCommon)
qx5_translation_template(edi TrEdi)
