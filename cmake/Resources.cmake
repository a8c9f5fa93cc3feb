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

# Pictures of the page are drawn as SVG in the tree and rendered at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)

# qzu_render_pictures(<out-var> DIR <output-dir> SOURCES <svg-dir> PICTURES <name> <svg> <colour> ...)
# Renders each <svg> to <output-dir>/<name> at the size the SVG gives. A <colour> other than "-"
# becomes the SVG's currentColor, so the states of one picture differ by colour only.
function(qzu_render_pictures out)
  cmake_parse_arguments(P "" "DIR;SOURCES" "PICTURES" ${ARGN})
  set(outputs)
  list(LENGTH P_PICTURES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET P_PICTURES ${i} name)
    list(GET P_PICTURES ${j} svg)
    list(GET P_PICTURES ${k} colour)
    set(png ${P_DIR}/${name})
    set(style)
    set(depends ${P_SOURCES}/${svg})
    if(NOT colour STREQUAL "-")
      set(css ${P_DIR}/styles/${name}.css)
      file(CONFIGURE OUTPUT ${css} CONTENT "svg { color: ${colour}; }\n")
      set(style --stylesheet ${css})
      list(APPEND depends ${css})
    endif()
    add_custom_command(OUTPUT ${png}
      COMMAND ${RSVG_CONVERT} ${style} -o ${png} ${P_SOURCES}/${svg}
      DEPENDS ${depends}
      VERBATIM)
    list(APPEND outputs ${png})
  endforeach()
  set(${out} ${outputs} PARENT_SCOPE)
endfunction()

# qzu_render_spinner(OUTPUT <gif> SOURCE <svg> CENTER <c> FRAMES <n> DELAY <centiseconds>)
# An animated GIF of <svg> whose elements of class "turn" go once round the point (c, c) in
# <n> steps.
function(qzu_render_spinner)
  cmake_parse_arguments(S "" "OUTPUT;SOURCE;CENTER;FRAMES;DELAY" "" ${ARGN})
  get_filename_component(dir ${S_OUTPUT} DIRECTORY)
  set(dir ${dir}/styles/spinner)
  set(commands)
  set(frames)
  set(styles)
  math(EXPR last "${S_FRAMES} - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR angle "${i} * 360 / ${S_FRAMES}")
    set(css ${dir}/frame${i}.css)
    set(png ${dir}/frame${i}.png)
    file(CONFIGURE OUTPUT ${css} CONTENT
      ".turn { transform: translate(${S_CENTER}px, ${S_CENTER}px) rotate(${angle}deg) translate(-${S_CENTER}px, -${S_CENTER}px); }\n")
    list(APPEND commands COMMAND ${RSVG_CONVERT} --stylesheet ${css} -o ${png} ${S_SOURCE})
    list(APPEND frames ${png})
    list(APPEND styles ${css})
  endforeach()
  add_custom_command(OUTPUT ${S_OUTPUT}
    ${commands}
    COMMAND ${IMAGEMAGICK_CONVERT} -delay ${S_DELAY} -loop 0 -dispose Background ${frames} ${S_OUTPUT}
    DEPENDS ${S_SOURCE} ${styles}
    VERBATIM)
endfunction()

# Sets QZU_JQUERY_JS, QZU_JQUERY_UI_JS and QZU_JQUERY_UI_CSS to the system's script library and
# its widget style sheet, which the page carries under the names it loads them by.
function(qzu_find_script_library)
  find_file(QZU_JQUERY_JS jquery.min.js PATHS /usr/share/javascript/jquery NO_DEFAULT_PATH REQUIRED)
  find_file(QZU_JQUERY_UI_JS jquery-ui.min.js PATHS /usr/share/javascript/jquery-ui NO_DEFAULT_PATH REQUIRED)
  find_file(QZU_JQUERY_UI_CSS jquery-ui.min.css PATHS /usr/share/javascript/jquery-ui/themes/base
            NO_DEFAULT_PATH REQUIRED)
endfunction()
