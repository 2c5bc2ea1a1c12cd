// "Import Users": one row per column of the file's first line, each mapped to a user field (a header
// that names a field maps its column at once), and on OK the users and groups of the whole file sent
// to the engine in one batch, then what came of it told.
#pragma once

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "admin/core/ImportUsersFields.h"
#include "admin/core/ImportUsersMapping.h"
#include "ui/CheckedDialog.h"

class CServerConnection;
class QCheckBox;
class QTreeWidget;

class CImportUsersDlg : public CCheckedDialog {
  public:
    // Reads the file's first line, and has the engine's users and groups listed for the look-ups. Closes
    // (Cancel) when the connection goes.
    CImportUsersDlg(std::string path, CServerConnection& connection, QWidget* parent = nullptr);

    // Why the first line could not be read (388); the dialog is then not worth showing.
    const std::optional<trevallo::ImportFileError>& LoadError() const { return m_loadError; }
    const CImportUsersMapping& Mapping() const { return m_mapping; }
    QCheckBox* HeaderBox() const { return m_header; }
    QTreeWidget* MappingList() const { return m_list; }
    QPushButton* MappingButton() const { return m_mappingButton; }

  protected:
    void Commit() override;

  private:
    std::vector<int> SelectedRows() const;
    void UpdateMappingButton();
    // The Field Mapping dialog on the one selected row.
    void EditMapping();

    std::string m_path;
    // Gone when the engine's connection closed: the dialog closes with it.
    QPointer<CServerConnection> m_connection;
    CImportUsersMapping m_mapping;
    std::optional<trevallo::ImportFileError> m_loadError;
    QCheckBox* m_header;
    QTreeWidget* m_list;
    QPushButton* m_mappingButton;
};

// The import from the start: asks for the file, in the folder of the last import, keeps its folder
// for the next one and runs the dialog on it.
void ImportUsers(CServerConnection& connection, QWidget* parent);
