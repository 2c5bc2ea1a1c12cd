// Alt and a letter in any window of the program: the label's field or the button whose '&' marks that
// letter. Where a menu title or a standard button (Yes, No, Save ...) has the same letter, the window's
// own field wins; two fields of one letter take the focus in turn.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <vector>

class QWidget;

class CMnemonicKeys : public QObject {
  public:
    // Watches every window of the program while it lives.
    explicit CMnemonicKeys(QObject* parent = nullptr);
    ~CMnemonicKeys() override;

    // The window's own labels and buttons marked with `key` (Alt+letter), in focus order; menu titles
    // and standard buttons are not among them.
    static std::vector<QWidget*> Owners(const QWidget& window, const QKeySequence& key);
    // The widget that a label, button or box marked with a letter sends the focus to.
    static QWidget* FieldOf(QWidget* owner);
    // Whether the owner's letter, its only one, also presses the button it leads to.
    static bool Presses(QWidget* owner);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void Activate(const std::vector<QWidget*>& owners);
};
