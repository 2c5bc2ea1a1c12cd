/*
 * Turns a connection's user and group items into vectors of typed record pointers, and builds the
 * sortable models and the lists that show them. Each model gets a text function and a compare
 * function that both switch on the column number, so titles, widths and the two functions must
 * keep one column order. The vectors own nothing: their pointers hold only while the connection
 * keeps the records.
 */
#include "admin/widgets/SelectionLists.h"

#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/UserItems.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace selection_lists {

namespace {

// The cast is unchecked, so the caller must name the type the item really holds.
template <class Record>
std::vector<const Record*> RecordsOf(const CDVMachineItem& item) {
    std::vector<const Record*> records;
    for (const auto& record : item.Records())
        records.push_back(static_cast<const Record*>(record.get()));
    return records;
}

// The sign tells the order as in QString::compare; "bob" and "BOB" give 0.
int NoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

// The column's text first, the key column breaking ties.
int ThenKey(const std::string& a, const std::string& b, const std::string& keyA, const std::string& keyB) {
    // Two users named "Ann" with IDs "a2" and "a1" give 0 here, so the IDs decide and "a1" sorts
    // first.
    int order = NoCase(a, b);
    return order ? order : NoCase(keyA, keyB);
}

std::vector<CDialogListModel::Column> Columns(const std::vector<const char*>& titles,
                                              const std::vector<int>& widths) {
    std::vector<CDialogListModel::Column> columns;
    // There must be a width for each title: with fewer, at() throws std::out_of_range; extra
    // widths are ignored.
    for (size_t i = 0; i < titles.size(); ++i)
        columns.push_back({titles[i], widths.at(i)});
    return columns;
}

}  // namespace

std::vector<const CUser*> ConnectionUsers(const CServerConnection& connection) {
    return RecordsOf<CUser>(*connection.UsersAndGroups()->Users());
}

std::vector<const CUserGroup*> ConnectionGroups(const CServerConnection& connection) {
    return RecordsOf<CUserGroup>(*connection.UsersAndGroups()->Groups());
}

std::unique_ptr<CDialogListModel> UsersModel(const std::vector<int>& widths) {
    // Columns other than 0 and 1 fall through to the description.
    auto text = [](const CDVObject& record, int column) {
        const auto& user = static_cast<const CUser&>(record);
        const std::string& value = column == 0   ? user.m_userId
                                   : column == 1 ? user.m_fullName
                                                 : user.m_description;
        return QString::fromStdString(value);
    };
    auto compare = [](const CDVObject& a, const CDVObject& b, int column) {
        const auto& x = static_cast<const CUser&>(a);
        const auto& y = static_cast<const CUser&>(b);
        if (column == 1) return ThenKey(x.m_fullName, y.m_fullName, x.m_userId, y.m_userId);
        if (column == 2) return ThenKey(x.m_description, y.m_description, x.m_userId, y.m_userId);
        // Column 0 is the key itself, so there is nothing left to break a tie with.
        return NoCase(x.m_userId, y.m_userId);
    };
    return std::make_unique<CDialogListModel>(Columns({"User ID", "Name", "Description"}, widths), text,
                                              compare);
}

std::unique_ptr<CDialogListModel> GroupsModel(const std::vector<int>& widths) {
    auto text = [](const CDVObject& record, int column) {
        const auto& group = static_cast<const CUserGroup&>(record);
        return QString::fromStdString(column == 0 ? group.m_name : group.m_description);
    };
    auto compare = [](const CDVObject& a, const CDVObject& b, int column) {
        const auto& x = static_cast<const CUserGroup&>(a);
        const auto& y = static_cast<const CUserGroup&>(b);
        if (column == 1) return ThenKey(x.m_description, y.m_description, x.m_name, y.m_name);
        return NoCase(x.m_name, y.m_name);
    };
    return std::make_unique<CDialogListModel>(Columns({"Name", "Description"}, widths), text, compare);
}

// The list refers to the model without owning it, so callers delete the list before their model
// goes. Renaming listName would start a new section and leave the saved widths behind.
CDialogList* NewList(CDialogListModel& model, const char* listName, const QString& spokenName, QIcon rowIcon,
                     QWidget* parent) {
    auto* list = new CDialogList(model, trevallo::Section(listName), trevallo::ListStyle(),
                                 std::move(rowIcon), parent);
    list->setObjectName(listName);
    list->setAccessibleName(spokenName);
    return list;
}

}  // namespace selection_lists
