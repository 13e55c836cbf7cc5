/*
 * Fills the viewer's page template with a title, the library's name and the pyramid's descriptor.
 * Each value is first escaped for the place it goes to, HTML text or a script, and viewerPage then
 * copies the template once, putting the values in where their placeholders stand.
 */
#include "engine/output/viewer_page.h"

namespace velmora {

namespace {

    // Each input character is looked at once, so an ampersand written here is not escaped again:
    // a<b&c becomes a&lt;b&amp;c. Apostrophes stay as they are, so the result suits element text
    // and double-quoted attributes.
    std::string htmlText(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    // "<" appears in JSON only inside strings, where \u003c means the same.
    std::string scriptJson(std::string_view json)
    {
        std::string out;
        out.reserve(json.size());
        for (const char c : json) {
            if (c == '<')
                out += "\\u003c";
            else
                out += c;
        }
        return out;
    }

} // namespace

std::string viewerPage(std::string_view descriptorJson, std::string_view title)
{
    const std::string_view page = viewerTemplate();
    const std::pair<std::string_view, std::string> fills[] = {
        { "@TITLE@", htmlText(title) },
        { "@LIBRARY@", htmlText(kViewerLibraryName) },
        { "@DESCRIPTOR@", scriptJson(descriptorJson) },
    };
    // One pass: what is filled in is never searched for placeholders itself.
    std::string out;
    // Only a first guess: the string grows if titles or escapes need more.
    out.reserve(page.size() + descriptorJson.size() + 256);
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t mark = page.find('@', at);
        if (mark == std::string_view::npos) {
            out.append(page.substr(at));
            break;
        }
        out.append(page.substr(at, mark - at));
        at = mark;
        bool filled = false;
        for (const auto& [name, value] : fills) {
            // No placeholder's name begins another's, so the order of `fills` doesn't matter.
            if (page.substr(at).starts_with(name)) {
                out += value;
                at += name.size();
                filled = true;
                break;
            }
        }
        // An @ that starts no placeholder is ordinary text. Copying it moves `at` on by one,
        // without which the next search would find it again forever.
        if (!filled)
            out += page[at++];
    }
    return out;
}

} // namespace velmora
