# qzu_add_resources(<target> C_NAME <name> XML <gresource.xml> SOURCEDIRS <dir>... DEPENDS <file>...)
# Compiles a resource table with glib-compile-resources into <target> and gives it the accessor
# GResource* <name>_resource(void). Resources live under /qzu/<TYPE>/<ID>. Each module keeps a
# private GResource (never registered in GLib's global list), so a language pack can be unloaded
# and two packs can carry the same paths.
function(qzu_add_resources target)
  cmake_parse_arguments(R "" "C_NAME;XML" "SOURCEDIRS;DEPENDS" ${ARGN})
  set(data "${CMAKE_CURRENT_BINARY_DIR}/${R_C_NAME}_resources.inc")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${R_C_NAME}_resources.c")
  set(dirs)
  foreach(d IN LISTS R_SOURCEDIRS)
    list(APPEND dirs --sourcedir=${d})
  endforeach()
  add_custom_command(
    OUTPUT ${data}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register
            --c-name=${R_C_NAME} ${dirs} --target=${data} ${R_XML}
    DEPENDS ${R_XML} ${R_DEPENDS}
    VERBATIM)
  set(cname ${R_C_NAME})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/resource_module.c.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-w" OBJECT_DEPENDS ${data})
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE PkgConfig::GLIB)
endfunction()

# qzu_add_resource_module(<target> <name> XML <gresource.xml> SOURCEDIRS <dir>... DEPENDS <file>...
# OUTPUT_DIRECTORY <dir>): builds <name>.dll, a module that carries only its resource table, which
# the module loader finds through the module's export.
function(qzu_add_resource_module target name)
  cmake_parse_arguments(M "" "XML;OUTPUT_DIRECTORY" "SOURCEDIRS;DEPENDS" ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  file(MAKE_DIRECTORY ${dir})
  set(cname "qzu_module_${name}")
  configure_file(${PROJECT_SOURCE_DIR}/langpacks/module_resources.c.in ${dir}/module.c @ONLY)
  add_library(${target} SHARED ${dir}/module.c)
  qzu_add_resources(${target} C_NAME ${cname} XML ${M_XML} SOURCEDIRS ${M_SOURCEDIRS}
    DEPENDS ${M_DEPENDS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
    C_VISIBILITY_PRESET hidden)
endfunction()

# qzu_add_language_pack(<culture> <strings.json> [OUTPUT_DIRECTORY <dir>] [TARGET <name>]): builds
# <culture>.dll beside the program (target lang_<culture>). A pack built elsewhere, such as a test
# fixture, is not one of the program's packs and needs a target name of its own.
function(qzu_add_language_pack culture strings)
  cmake_parse_arguments(P "" "OUTPUT_DIRECTORY;TARGET" "" ${ARGN})
  if(NOT P_TARGET)
    set(P_TARGET lang_${culture})
  endif()
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${QZU_PROGRAM_DIR})
  endif()
  set(xml "${CMAKE_CURRENT_BINARY_DIR}/${culture}.gresource.xml")
  file(WRITE ${xml} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/qzu\">\n    <file alias=\"STRING/table\">${strings}</file>\n  </gresource>\n</gresources>\n")
  qzu_add_resource_module(${P_TARGET} ${culture} XML ${xml} SOURCEDIRS / DEPENDS ${strings}
    OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  if(P_OUTPUT_DIRECTORY STREQUAL QZU_PROGRAM_DIR)
    add_dependencies(qzu_language_packs ${P_TARGET})
  endif()
endfunction()
