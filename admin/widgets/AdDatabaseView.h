// The Ad Database node: the strings that mark advertisements on every site, edited and sent whole at
// once; Import of an ad list in one of three formats (an ".AdSites" file, a plain list, a section
// list), whose global strings merge into the list and whose sites go to the engine's ad sites;
// Set Date (master mode only) dates the engine's database now.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "admin/widgets/TrevalloView.h"

class CAdSiteStrings;
class QPushButton;

class CAdDatabaseView : public CDVTrevalloView {
  public:
    // Where new ad databases are found.
    static constexpr const char* kDownloadPage = "http://brackenfold.invalid/addatabase/";
    // (parent, default path): the chosen file, empty on Cancel.
    using FilePicker = std::function<QString(QWidget*, const QString&)>;

    explicit CAdDatabaseView(const ViewContext& context);

    int32_t HelpId() const override;
    CAdSiteStrings* Strings() const { return m_strings; }
    QPushButton* ImportButton() const { return m_import; }
    QPushButton* SetDateButton() const { return m_setDate; }
    void SetFilePicker(FilePicker picker) { m_picker = std::move(picker); }
    // Imports the file as the format its name says; false (said, naming the file) when it cannot be
    // read: nothing is sent then and the date stays.
    bool Import(const QString& path);

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;

  private:
    void ChooseAndImport();
    void SendGlobals() const;
    void SetDateNow();

    CAdSiteStrings* m_strings;
    QPushButton* m_import;
    QPushButton* m_setDate;
    bool m_complete = false;
    FilePicker m_picker;
};
