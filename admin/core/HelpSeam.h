// The one way the program asks for help: the topics' finder (F1), the contents (Overview) or the
// topic of a view's help id (Shift+F1). The help file is not part of the program; whatever viewer is
// installed answers, and without one the help commands stay disabled.
#pragma once

#include <cstdint>
#include <functional>

class CHelpSeam {
  public:
    enum class Request { kFinder, kContents, kContext };
    // `context`: the help context id for kContext, else 0.
    using Viewer = std::function<void(Request request, int64_t context)>;

    void SetViewer(Viewer viewer) { m_viewer = std::move(viewer); }
    bool HasViewer() const { return static_cast<bool>(m_viewer); }
    void ShowFinder() const { Show(Request::kFinder, 0); }
    void ShowContents() const { Show(Request::kContents, 0); }
    // The topic of a view's help id; false when the id shows no help or no viewer is set.
    bool ShowTopic(int64_t helpId) const;

  private:
    void Show(Request request, int64_t context) const;

    Viewer m_viewer;
};
