// An answer's Vary lines name the request lines its origin chose it by: another request gets the
// same answer only when it holds the same in each of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace variant {

// The request lines the answer's Vary lines name, lowercased and with their colons; "*" stands
// for "any": no other request is sure to get this answer. Empty when the answer names none.
std::vector<std::string> NamesOf(std::string_view answerHeader);
bool VariesOnAnything(const std::vector<std::string>& names);
// What a request holds in the named lines, as one text: two requests get the same answer only
// when theirs are equal.
std::string Of(const std::vector<std::string>& names, std::string_view requestHeader);

}  // namespace variant
