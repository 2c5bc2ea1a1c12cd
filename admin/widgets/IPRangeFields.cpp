/*
 * Lets the user edit a list of address ranges without changing the list itself. Add checks the two
 * fields and emits addRequested, and Remove emits removeRequested with the selected line's
 * identity; the owner answers through AddLine, SetLine, RemoveLine and Clear. While the lower
 * address is typed, m_mirror may supply a matching upper one. ApplyButtonRules derives the state
 * of both buttons from the fields, the selection and m_usable, and is called again wherever one of
 * these changes.
 */
#include "admin/widgets/IPRangeFields.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "admin/widgets/PageMessage.h"
#include "shared/records/IPMask.h"

namespace {

constexpr int kIdentityRole = Qt::UserRole;

// A line's two addresses under their headings: the upper one starts halfway across, where its
// heading does.
class TabbedLine : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the row in two steps: the style paints the item with its text removed, then the two
    // parts of the text, split at the tab, are painted over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QStringList parts = item.text.split('\t');
        // Left in place, the text would be drawn by the style as well, under the two columns.
        item.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);
        // The painter is shared with the other rows, so the pen set here must not outlast this
        // one.
        painter->save();
        painter->setPen(item.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
        QRect text = option.rect.adjusted(3, 0, -3, 0);
        // Half of the view, not of the row, to line up with the headings. In a view 300 wide the
        // second address starts 150 to the right of the first.
        int half = view ? view->width() / 2 : text.width() / 2;
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, parts.value(0));
        // A line without a tab has no second part; value(1) then gives an empty string.
        painter->drawText(text.adjusted(half, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, parts.value(1));
        painter->restore();
    }
};

}  // namespace

CIPRangeFields::CIPRangeFields(const char* invalidText, QWidget* parent)
    : QWidget(parent),
      m_invalidText(invalidText),
      m_list(new QListWidget(this)),
      m_lower(new QLineEdit(this)),
      m_upper(new QLineEdit(this)),
      m_add(new QPushButton("&Add", this)),
      m_remove(new QPushButton("&Remove", this)) {
    auto* lowerHeading = new QLabel("Lower A&ddress", this);
    // The heading's mnemonic leads to the list, which has no label of its own.
    lowerHeading->setBuddy(m_list);
    m_list->setAccessibleName("IP ranges");
    m_list->setItemDelegate(new TabbedLine(m_list));
    auto* lowerLabel = new QLabel("&Lower Address:", this);
    lowerLabel->setBuddy(m_lower);
    auto* upperLabel = new QLabel("&Upper Address:", this);
    upperLabel->setBuddy(m_upper);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lowerHeading, 0, 0);
    grid->addWidget(new QLabel("Upper Address", this), 0, 1);
    grid->addWidget(m_list, 1, 0, 4, 2);
    grid->addWidget(lowerLabel, 1, 2);
    grid->addWidget(m_lower, 1, 3);
    grid->addWidget(upperLabel, 2, 2);
    grid->addWidget(m_upper, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    grid->addLayout(buttons, 3, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_lower->installEventFilter(this);
    m_upper->installEventFilter(this);
    // textEdited fires for the user's typing only, so clearing the field from code does not run
    // the mirror.
    connect(m_lower, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (std::optional<std::string> upper =
                m_mirror.OnLowerChanged(text.toStdString(), m_upper->text().toStdString()))
            m_upper->setText(QString::fromStdString(*upper));
        ApplyButtonRules();
    });
    // textChanged, unlike textEdited, also fires when the mirror fills in the upper address.
    connect(m_upper, &QLineEdit::textChanged, this, [this] { ApplyButtonRules(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { ApplyButtonRules(); });
    connect(m_add, &QPushButton::clicked, this, &CIPRangeFields::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // Identity 0 stands for no selection and is not sent.
        if (uint32_t identity = Selected()) emit removeRequested(identity);
    });
    ApplyButtonRules();
}

// Watches both address fields. On entering the lower one it tells the mirror what the upper one
// holds, and lets the event go on to the field.
bool CIPRangeFields::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == m_lower)
        m_mirror.OnLowerFocus(m_upper->text().toStdString());
    // Enter in either field adds the range, whatever the window's default button.
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_add->isEnabled()) m_add->click();
            // The key is swallowed even when Add is disabled, so that Enter in a half-filled range
            // does not set off the window's default button.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reports a refused range on the page and leaves the text in the fields for correction. After a
// good one the fields are kept too, until the owner calls ClearFields.
void CIPRangeFields::OnAdd() {
    std::string lower = m_lower->text().toStdString();
    std::string upper = m_upper->text().toStdString();
    if (!ip_ranges::IsRange(lower, upper)) {
        SayOnPage(this, m_invalidText);
        return;
    }
    emit addRequested(lower, upper);
}

void CIPRangeFields::ClearFields() {
    m_lower->clear();
    m_upper->clear();
    // The mirror starts afresh along with the empty fields, so nothing from the previous range
    // carries over.
    m_mirror.Reset({});
    ApplyButtonRules();
}

int CIPRangeFields::Row(uint32_t identity) const {
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(kIdentityRole).toUInt() == identity) return row;
    return -1;
}

// The identity must not be 0, or Selected would report the line as no selection and it could not
// be removed.
void CIPRangeFields::AddLine(const CIPMask& mask) {
    auto* line = new QListWidgetItem(QString::fromStdString(ip_ranges::Line(mask)));
    line->setData(kIdentityRole, mask.GetId());
    m_list->addItem(line);
}

void CIPRangeFields::SetLine(const CIPMask& mask) {
    // A range that has no line is ignored.
    if (int row = Row(mask.GetId()); row >= 0)
        m_list->item(row)->setText(QString::fromStdString(ip_ranges::Line(mask)));
}

void CIPRangeFields::RemoveLine(uint32_t identity) {
    int row = Row(identity);
    if (row < 0) return;
    // takeItem hands the line over to the caller, so it is deleted here. The selection then stays
    // at the same place, or moves to the last line if that place is gone.
    delete m_list->takeItem(row);
    if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    ApplyButtonRules();
}

void CIPRangeFields::Clear() {
    m_list->clear();
    ApplyButtonRules();
}

int CIPRangeFields::LineCount() const {
    return m_list->count();
}

uint32_t CIPRangeFields::Selected() const {
    QListWidgetItem* line = m_list->currentItem();
    // The current line may be unselected in Qt, so both are required.
    return line && line->isSelected() ? line->data(kIdentityRole).toUInt() : 0;
}

void CIPRangeFields::SetUsable(bool usable) {
    m_usable = usable;
    // This switches every child the same way, the two buttons included, so the button rules must
    // run afterwards to grey those that have nothing to act on.
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(usable);
    ApplyButtonRules();
}

// Add needs text in both fields but does not judge it; whether it is a valid range is decided in
// OnAdd.
void CIPRangeFields::ApplyButtonRules() {
    m_add->setEnabled(m_usable && !m_lower->text().isEmpty() && !m_upper->text().isEmpty());
    m_remove->setEnabled(m_usable && Selected() != 0);
}
