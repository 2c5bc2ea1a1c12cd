// The ordered steps of an HTTP service's requests, by phase: the admission checks, the request
// side (what is asked, where it goes, and the origin that answers) and the answer side (once the
// answer's header is complete), and the watchers of answers served from the cache, which only
// read the stored answer as it passes. A step that answers or waits ends its phase's run. The HTTP
// proxy's own steps come first; a library above this one adds its own to the table its services
// are registered with.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/http/AnswerEditor.h"
#include "engine/http/RequestStep.h"

class CHttpSteps {
  public:
    enum class Phase { admission, request, answer, cachedAnswer };

    // The table of the HTTP proxy's own steps.
    static CHttpSteps Standard();

    // `step` (which the caller keeps for the table's life) runs in `phase`, before `before` when
    // that is in the phase, else last.
    void Add(Phase phase, const RequestStep& step, const RequestStep* before = nullptr);
    RequestStepList Of(Phase phase) const;

    // The changer of answer bodies, asked once the answer's header (as the browser gets it) is
    // known, for fetched and cached answers alike; null from it: the body passes as it is. A changer
    // that decodes the body edits the header to match.
    using EditorMaker = std::unique_ptr<IAnswerEditor> (*)(const WWWRequest& request,
                                                           IHttpStepContext& context, std::string& header);
    void SetEditorMaker(EditorMaker maker) { m_editorMaker = maker; }
    std::unique_ptr<IAnswerEditor> MakeEditor(const WWWRequest& request, IHttpStepContext& context,
                                              std::string& header) const {
        return m_editorMaker ? m_editorMaker(request, context, header) : nullptr;
    }

  private:
    EditorMaker m_editorMaker = nullptr;
    std::array<std::vector<const RequestStep*>, 4> m_phases;
};
