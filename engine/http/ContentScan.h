// The page scanner on the HTTP answer side: text answers (fetched or from the cache) pass through
// the content rule of their host for the connection's user. A blocked page is audited and, when
// the default rule says so, bans its site.
#pragma once

#include <memory>
#include <string>

#include "engine/http/AnswerEditor.h"

struct WWWRequest;
class IHttpStepContext;

// The scanner for the answer whose header (as the browser gets it) is `header`; null when the
// answer is not scanned: no text, or nothing the rule strips for this user. A gzip or deflate body
// is scanned decoded and goes on so (its header loses the coding and the length); a body in any
// other coding cannot be scanned and is refused.
std::unique_ptr<IAnswerEditor> MakeContentScan(const WWWRequest& request, IHttpStepContext& context,
                                               std::string& header);
