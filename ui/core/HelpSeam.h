// The one way a program asks for help: the topics' finder (F1), the contents (Overview) or the
// topic of a view's, page's or dialog's help id (Shift+F1, a Help button). The help file is not part
// of the program; whatever viewer is installed answers, and without one the help commands stay
// disabled.
#pragma once

#include <cstdint>
#include <functional>

class CHelpSeam {
  public:
    enum class Request { kFinder, kContents, kContext };
    // `context`: the help context id for kContext, else 0.
    using Viewer = std::function<void(Request request, int64_t context)>;
    // A help id's context in the program's help file; negative when the id shows no help.
    using ContextOf = std::function<int64_t(int64_t helpId)>;

    explicit CHelpSeam(ContextOf contextOf = {}) : m_contextOf(std::move(contextOf)) {}

    // The program's one seam, which every view, page and dialog asks; null before the program set
    // it (help then stays disabled). The program keeps it alive while windows run.
    static CHelpSeam* Program() { return s_program; }
    static void SetProgram(CHelpSeam* seam) { s_program = seam; }
    // The program's seam when it can show something (it has a viewer), else null: what enables the
    // help commands and buttons.
    static CHelpSeam* Shown() { return s_program && s_program->HasViewer() ? s_program : nullptr; }

    void SetViewer(Viewer viewer) { m_viewer = std::move(viewer); }
    bool HasViewer() const { return static_cast<bool>(m_viewer); }
    void ShowFinder() const { Show(Request::kFinder, 0); }
    void ShowContents() const { Show(Request::kContents, 0); }
    // The topic of a view's help id; false when the id shows no help or no viewer is set.
    bool ShowTopic(int64_t helpId) const;

  private:
    void Show(Request request, int64_t context) const;

    static inline CHelpSeam* s_program = nullptr;
    ContextOf m_contextOf;
    Viewer m_viewer;
};
