# Writes OUTPUT, a C++ source that holds each of the files named in the further arguments (each a
# path; the file's name is its name on the page) as a byte array, and the table of them that
# FindStatusPageAsset() (StatusPageAssets.cpp) searches.
# Run at configure time by statuspage/CMakeLists.txt, which has the configure step run again when one
# of the files changes.
function(korva_embed_page_assets output)
    set(arrays "")
    set(table "")
    set(index 0)
    foreach(path IN LISTS ARGN)
        get_filename_component(name "${path}" NAME)
        file(READ "${path}" hex HEX)
        string(LENGTH "${hex}" digits)
        math(EXPR size "${digits} / 2")
        # Sixteen bytes a line, each as 0xNN.
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
        string(APPEND arrays "// ${name}, from ${path}\nconst unsigned char Asset${index}[${size}] = {\n    ${bytes}\n};\n\n")
        string(APPEND table "    {\"${name}\", Bytes(Asset${index}, ${size})},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    file(WRITE "${output}.new"
"// Made by statuspage/EmbedPageAssets.cmake from the files in statuspage/page/; not edited by hand.
#include \"statuspage/StatusPageAssets.h\"

#include <cstddef>

namespace korva {

namespace {

std::string_view Bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

${arrays}} // namespace

const EmbeddedPageFile EmbeddedPageFiles[${index}] = {
${table}};
const std::size_t EmbeddedPageFileCount = ${index};

} // namespace korva
")
    # Rewritten only when it changes, so that an unrelated configure run rebuilds nothing.
    file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
    file(REMOVE "${output}.new")
endfunction()
