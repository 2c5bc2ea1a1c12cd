/*
 * Turns Vary lines into a list of request lines, and a request into a text that can be compared
 * under that list. Both texts must be built from the same names in the same order.
 */
#include "engine/http/AnswerVariant.h"

#include <algorithm>

#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"

namespace variant {

std::vector<std::string> NamesOf(std::string_view answerHeader) {
    std::vector<std::string> names;
    for (const std::string& line : http::GetHeaderValues("Vary:", answerHeader)) {
        size_t start = 0;
        while (start <= line.size()) {
            size_t comma = std::min(line.find(',', start), line.size());
            std::string name = ToLower(Trim(std::string_view(line).substr(start, comma - start)));
            // The colon makes the name fit GetHeaderValues; "*" stays bare so that
            // VariesOnAnything finds it.
            if (!name.empty()) names.push_back(name == "*" ? name : name + ":");
            start = comma + 1;
        }
    }
    return names;
}

bool VariesOnAnything(const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), "*") != names.end();
}

std::string Of(const std::vector<std::string>& names, std::string_view requestHeader) {
    std::string text;
    for (const std::string& name : names) {
        // A line missing differs from one present but empty.
        std::vector<std::string> values = http::GetHeaderValues(name, requestHeader);
        // One value "de" gives "1", a line feed and "de"; a missing line gives "0". The NUL below
        // closes each name's part.
        text += Format("%zu", values.size());
        for (const std::string& value : values)
            text.append(1, '\n').append(value);
        text.append(1, '\0');
    }
    return text;
}

}  // namespace variant
