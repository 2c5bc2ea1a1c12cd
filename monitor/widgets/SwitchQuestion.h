// The two questions of the connection switch, "Server Shut Down" and "Server Online": a text, a row
// of buttons each ending the window with its own result, and Help. Closing the window otherwise
// ends it with 0. Shown without a nested event loop; the answer comes with finished().
#pragma once

#include <QDialog>
#include <QStyle>
#include <cstdint>

class QDialogButtonBox;
class QPushButton;

class CSwitchQuestion : public QDialog {
    Q_OBJECT
  public:
    static constexpr int64_t kShutDownHelp = 137;
    static constexpr int64_t kOnlineHelp = 138;

    // Dial... 2, Retry 3, Cancel 1.
    static CSwitchQuestion* NewServerShutDown(QWidget* parent = nullptr);
    // Yes 1, No 2.
    static CSwitchQuestion* NewServerOnline(QWidget* parent = nullptr);

    // Beeps and comes to the front.
    void Show();
    // The button of that result.
    QPushButton* Button(int result) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CSwitchQuestion(const QString& title, const QString& text, QStyle::StandardPixmap picture,
                    int32_t smallIcon, int64_t helpId, QWidget* parent);
    QPushButton* AddButton(const QString& text, int result);

    int64_t m_helpId;
    QDialogButtonBox* m_buttons;
};
