# Run as `cmake -P` at build time: writes OUT, a C++ source that holds the viewer's page template
# and its library (the deep-zoom library's licence as a comment, the library, Velmora's tile
# source), so that velmora-batch and the window write them without files installed beside them.
foreach(var TEMPLATE LICENSE LIBRARY GLUE OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_viewer.cmake: ${var} not set")
    endif()
endforeach()

file(READ ${LICENSE} license)
string(REPLACE "*/" "* /" license "${license}")
file(READ ${LIBRARY} library)
file(READ ${GLUE} glue)
set(combined ${OUT}.js)
file(WRITE ${combined} "/*\nThe deep-zoom library below is OpenSeadragon, under this licence:\n\n${license}*/\n")
file(APPEND ${combined} "${library}\n${glue}")

function(as_array name file out)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR length "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    set(${out} "constexpr unsigned char ${name}[${length}] = {${bytes}};\n" PARENT_SCOPE)
endfunction()
as_array(kTemplate ${TEMPLATE} template_array)
as_array(kLibrary ${combined} library_array)
file(WRITE ${OUT}.new "// Made by engine/embed_viewer.cmake from data/viewer/: do not edit.\n"
    "#include \"engine/output/viewer_page.h\"\n\nnamespace velmora {\n\nnamespace {\n"
    "${template_array}${library_array}} // namespace\n\n"
    "std::string_view viewerTemplate() { return { reinterpret_cast<const char*>(kTemplate), sizeof kTemplate }; }\n"
    "std::span<const std::uint8_t> viewerLibrary() { return kLibrary; }\n\n} // namespace velmora\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new ${combined})
