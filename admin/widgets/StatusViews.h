// The small status views: the engine's configuration login, its statistics, and the two folder
// nodes that only say what lies below them.
#pragma once

#include <QTimer>

#include <array>
#include <string>

#include "admin/widgets/FormView.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class CDVPerformance;

class CLoginView : public CDVFormView {
  public:
    explicit CLoginView(const ViewContext& context);
    void Leave() override;

    QLineEdit* UserBox() const { return m_user; }
    QLineEdit* PasswordBox() const { return m_password; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;

  private:
    static constexpr size_t kUser = 0, kPassword = 1;
    std::string ShownPassword() const;
    void SaveUser();
    // A changed password is verified first; false when the change was cancelled (the old one is back).
    bool SavePassword();

    QLineEdit* m_user;
    QLineEdit* m_password;
    bool m_verifying = false;
};

class CPerformanceView : public CDVFormView {
  public:
    static constexpr int32_t kResetCommand = 1039;
    explicit CPerformanceView(const ViewContext& context);

    void OnCommand(int32_t command) override;
    bool TakesCommand(int32_t command) const override;
    QProgressBar* Bar() const { return m_bar; }
    QLabel* CacheShare() const { return m_share; }
    QPushButton* ResetButton() const { return m_reset; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;

  private:
    CDVPerformance* Performance() const;

    QTimer m_timer;
    QProgressBar* m_bar;
    QLabel* m_share;
    QLabel* m_cacheSize;
    QLabel* m_freeSpace;
    std::array<QLabel*, 8> m_filtered{};
    QPushButton* m_reset;
};

// Monitor and Storage: one line of text.
class CFolderTextView : public CDVFormView {
  public:
    CFolderTextView(const ViewContext& context, int32_t helpId, const char* text);
};
