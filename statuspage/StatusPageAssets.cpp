/*
 * Finds a built-in page file by its exact name and serves it only when its ending has a known
 * content type.
 */
#include "statuspage/StatusPageAssets.h"

namespace korva {

namespace {

// By the file's ending; text is UTF-8. A file of another kind is not served.
std::optional<std::string_view> ContentTypeOf(std::string_view name) {
    // The size check comes first, because for a name shorter than the ending the subtraction would
    // wrap and substr would throw.
    const auto endsWith = [name](std::string_view ending) {
        return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
    };
    if (endsWith(".html"))
        return "text/html; charset=utf-8";
    if (endsWith(".js"))
        return "text/javascript; charset=utf-8";
    if (endsWith(".css"))
        return "text/css; charset=utf-8";
    if (endsWith(".svg"))
        return "image/svg+xml";
    return std::nullopt;
}

} // namespace

std::optional<StatusPageAsset> FindStatusPageAsset(std::string_view name) {
    // An empty name means the page itself, so "/k/TOKEN/" serves index.html.
    if (name.empty())
        name = "index.html";
    for (std::size_t i = 0; i < EmbeddedPageFileCount; ++i) {
        const EmbeddedPageFile& file = EmbeddedPageFiles[i];
        if (file.name != name)
            continue;
        if (const std::optional<std::string_view> type = ContentTypeOf(name))
            return StatusPageAsset{file.name, *type, file.bytes};
        // A built-in file with no known ending is refused like a missing one rather than being
        // served with a guessed type.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace korva
