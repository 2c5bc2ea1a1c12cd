// The main window's toolbar: flat or raised buttons ("FlatToolBar"), a layout the user arranges in
// the customise dialog and that is kept under the program's "ToolBar" key, and a menu of its own on
// the right mouse button.
#pragma once

#include <QToolBar>

#include <cstdint>
#include <functional>
#include <vector>

class CFlatToolBar : public QToolBar {
  public:
    static constexpr int32_t kCustomize = 1084;
    static constexpr int32_t kFlat = 1085;

    // `buttons`: every button the bar may show, in their first order (0: a separator); `actionOf`
    // gives the action of a command; `removable` says whether a button may leave the bar.
    CFlatToolBar(std::vector<int32_t> buttons, std::function<QAction*(int32_t)> actionOf,
                 std::function<bool(int32_t)> removable, QWidget* parent = nullptr);

    // The commands on the bar in order (0: a separator).
    std::vector<int32_t> Layout() const { return m_layout; }
    void SetLayout(const std::vector<int32_t>& layout);
    // Back to every button in its first order.
    void Reset() { SetLayout(m_buttons); }
    const std::vector<int32_t>& Buttons() const { return m_buttons; }
    bool IsRemovable(int32_t command) const { return m_removable(command); }
    QAction* ActionOf(int32_t command) const { return m_actionOf(command); }

    // Stores the layout; RestoreLayout takes a stored one that names only known buttons.
    void SaveLayout() const;
    void RestoreLayout();

    bool IsFlat() const { return m_flat; }
    void SetFlat(bool flat);

    void Customize();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void actionEvent(QActionEvent* event) override;

  private:
    std::vector<int32_t> m_buttons;
    std::vector<int32_t> m_layout;
    std::function<QAction*(int32_t)> m_actionOf;
    std::function<bool(int32_t)> m_removable;
    bool m_flat = true;
};
