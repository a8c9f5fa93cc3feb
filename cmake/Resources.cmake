# qzu_add_resources(<target> C_NAME <name> XML <gresource.xml> SOURCEDIRS <dir>... DEPENDS <file>...)
# Compiles a resource table with glib-compile-resources into <target>; the generated accessor is
# <name>_get_resource(). Resources live under /qzu/<TYPE>/<ID>.
function(qzu_add_resources target)
  cmake_parse_arguments(R "" "C_NAME;XML" "SOURCEDIRS;DEPENDS" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${R_C_NAME}_resources.c")
  set(dirs)
  foreach(d IN LISTS R_SOURCEDIRS)
    list(APPEND dirs --sourcedir=${d})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register
            --c-name=${R_C_NAME} ${dirs} --target=${out} ${R_XML}
    DEPENDS ${R_XML} ${R_DEPENDS}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()

# qzu_add_language_pack(<culture> <strings.json>): builds <culture>.dll beside the program.
function(qzu_add_language_pack culture strings)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${culture}")
  file(MAKE_DIRECTORY ${dir})
  set(xml "${dir}/${culture}.gresource.xml")
  file(WRITE ${xml} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/qzu\">\n    <file alias=\"STRING/table\">${strings}</file>\n  </gresource>\n</gresources>\n")
  set(cname "qzu_lang_${culture}")
  configure_file(${PROJECT_SOURCE_DIR}/langpacks/module_resources.c.in ${dir}/module.c @ONLY)
  add_library(lang_${culture} SHARED ${dir}/module.c)
  qzu_add_resources(lang_${culture} C_NAME ${cname} XML ${xml} SOURCEDIRS / DEPENDS ${strings})
  target_link_libraries(lang_${culture} PRIVATE PkgConfig::GLIB)
  set_target_properties(lang_${culture} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${culture}
    LIBRARY_OUTPUT_DIRECTORY ${QZU_PROGRAM_DIR}
    C_VISIBILITY_PRESET hidden)
  add_dependencies(qzu_language_packs lang_${culture})
endfunction()
