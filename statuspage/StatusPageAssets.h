#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korva {

// The status page's own files, compiled into the program (page/ in the source tree, turned into
// byte arrays at configure time by EmbedPageAssets.cmake): the page, its script, its style and its
// icon. The server serves them under /k/TOKEN/ and nothing else besides status.json.
struct StatusPageAsset {
    std::string_view name;        // "index.html", "page.js", ...
    std::string_view contentType; // with its charset where it is text
    std::string_view bytes;
};

// The files as they were built in, by name (made by EmbedPageAssets.cmake).
struct EmbeddedPageFile {
    std::string_view name;
    std::string_view bytes;
};
extern const EmbeddedPageFile EmbeddedPageFiles[];
extern const std::size_t EmbeddedPageFileCount;

// The file `name` names under /k/TOKEN/ ("" is the page itself), or nothing.
std::optional<StatusPageAsset> FindStatusPageAsset(std::string_view name);

} // namespace korva
