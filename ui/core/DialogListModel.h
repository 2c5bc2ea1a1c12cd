// The rows of a list inside a dialog or page: each row holds its own copy of a record, deleted with
// the row. The page gives the columns, each column's text of a record and the comparison by column;
// the list is kept sorted by one column, ascending or reversed, and starts by column 0 ascending.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shared/records/DVObject.h"

class CDialogListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The sort parameter: the column index, with this bit for the reversed order.
    static constexpr uint32_t kReversed = 0x80000000u;

    struct Column {
        QString title;
        int defaultWidth;
    };
    using TextOf = std::function<QString(const CDVObject& record, int column)>;
    // Negative, zero or positive as `a` comes before, with or after `b` by `column`, ascending.
    using Compare = std::function<int(const CDVObject& a, const CDVObject& b, int column)>;

    CDialogListModel(std::vector<Column> columns, TextOf textOf, Compare compare, QObject* parent = nullptr);
    ~CDialogListModel() override;

    // A copy of `record`, at its place in the order; returns its row.
    int Add(const CDVObject& record);
    void Remove(int row);
    void Clear();
    const CDVObject& Record(int row) const { return *m_rows[static_cast<size_t>(row)]; }
    template <class T>
    const T& RecordAs(int row) const {
        return static_cast<const T&>(Record(row));
    }
    const std::vector<Column>& Columns() const { return m_columns; }

    uint32_t SortParameter() const { return m_sort; }
    int SortColumn() const { return static_cast<int>(m_sort & ~kReversed); }
    bool Reversed() const { return (m_sort & kReversed) != 0; }
    void SortBy(uint32_t parameter);
    // A click on a column's title: the sorted column again reverses its order, another sorts
    // ascending.
    void SortOnClick(int column);

    // What column 0 shows before its text on every row (a QIcon from the widget side).
    void SetRowIcon(QVariant icon) { m_icon = std::move(icon); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  signals:
    void sortChanged(uint32_t parameter);

  private:
    bool Before(const CDVObject& a, const CDVObject& b) const;

    std::vector<Column> m_columns;
    TextOf m_textOf;
    Compare m_compare;
    std::vector<std::unique_ptr<CDVObject>> m_rows;
    uint32_t m_sort = 0;
    QVariant m_icon;
};
