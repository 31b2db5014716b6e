/*
 * Offers a drop-down whose rows can be ticked, with the ticked texts joined in a read-only edit. A
 * press on a row reaches slotCurrentIndexPressed, which updates the bool under Qt::UserRole;
 * setLineText then rebuilds the text, and the delegate paints from the same bool. In multiple
 * choice m_shownText holds the text that must stay visible, and slotCurrentTextChanged puts it
 * back when QComboBox shows something else. The mode flag lives in the delegate alone, so painting
 * and press handling agree.
 */
#include "widgets/vyxcomboboxcheck.h"

#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QSvgRenderer>

VyxComboBoxCheckDelegate::VyxComboBoxCheckDelegate(QObject *parent)
    : QAbstractItemDelegate(parent), m_checkBox(new QCheckBox())
{
}

VyxComboBoxCheckDelegate::~VyxComboBoxCheckDelegate()
{
    // Made without parent, so deleted here.
    delete m_checkBox;
}

void VyxComboBoxCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QRect r = option.rect;
    QColor fill = Qt::white;
    if (option.state & QStyle::State_Selected)
        fill = QColor(237, 238, 239);
    else if (option.state & QStyle::State_Sunken)
        fill = QColor(236, 238, 240);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(fill, 1));
    painter->setBrush(fill);
    // QRect::right() is left + width - 1, so adding 1 restores the full width: left 0 and right 99
    // give 100.
    painter->drawRoundedRect(QRect(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1), 2, 2);

    const bool checked = index.data(Qt::UserRole).toBool();
    if (m_exclusive) {
        if (checked) {
            QSvgRenderer renderer(QStringLiteral(":/img/common/menuCheck.svg"));
            renderer.render(painter, QRectF(r.left() + 4, r.top() + 5, 20, 20));
        }
    } else {
        QStyleOptionButton box;
        // Both corners are inclusive: 6 to 21 makes a 16-pixel box, which ends short of the text
        // at 28.
        box.rect = QRect(QPoint(r.left() + 6, r.top() + 6), QPoint(r.left() + 21, r.top() + 21));
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        m_checkBox->style()->drawControl(QStyle::CE_CheckBox, &box, painter, m_checkBox);
    }
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(r.left() + 28, r.top() + 6, 154, 22), index.data(Qt::DisplayRole).toString(),
                      QTextOption());
    painter->restore();
}

QSize VyxComboBoxCheckDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int width = option.widget ? option.widget->width() : option.rect.width();
    return QSize(width, m_exclusive ? 30 : 28);
}

VyxComboBoxCheck::VyxComboBoxCheck(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("VyxComboBoxCheck"));
    m_model = new QStandardItemModel(this);
    m_delegate = new VyxComboBoxCheckDelegate(this);
    setModel(m_model);

    // An edit of its own rather than setEditable(true), which with this style makes the popup as well.
    auto *edit = new QLineEdit(this);
    edit->setPalette(palette());
    setLineEdit(edit);
    edit->installEventFilter(this);
    edit->setReadOnly(true);

    connect(this, &QComboBox::currentTextChanged, this, &VyxComboBoxCheck::slotCurrentTextChanged);
}

QListView *VyxComboBoxCheck::listView()
{
    if (m_view)
        return m_view;
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("VyxComboBoxCheckMenu"));
    QFont viewFont = m_view->font();
    viewFont.setKerning(false);
    m_view->setFont(viewFont);
    if (m_listWidth > 0)
        m_view->setFixedWidth(m_listWidth);
    setView(m_view);
    // Only after setView is the view's parent the popup container, so the postponed font can't be
    // passed on earlier.
    if (m_listFontPending) {
        m_listFontPending = false;
        if (QWidget *container = m_view->parentWidget())
            container->setFont(font());
    }
    m_view->setItemDelegate(m_delegate);
    connect(m_view, &QListView::pressed, this, &VyxComboBoxCheck::slotCurrentIndexPressed);
    return m_view;
}

void VyxComboBoxCheck::setListWidth(int width)
{
    m_listWidth = width;
    if (m_view)
        m_view->setFixedWidth(width);
}

void VyxComboBoxCheck::showPopup()
{
    listView();
    QComboBox::showPopup();
}

// QComboBox makes the first row added to an empty box current and shows its text; in multiple
// choice slotCurrentTextChanged then restores the empty text, as nothing is checked yet.
void VyxComboBoxCheck::addItems(const QStringList &texts)
{
    for (const QString &text : texts) {
        auto *item = new QStandardItem(text);
        item->setData(false, Qt::UserRole);
        m_model->appendRow(item);
    }
}

void VyxComboBoxCheck::setExclusive(bool exclusive)
{
    m_delegate->setExclusive(exclusive);
}

bool VyxComboBoxCheck::isItemChecked(int row) const
{
    const QStandardItem *item = m_model->item(row);
    return item && item->data(Qt::UserRole).toBool();
}

// A row out of range gives a null item and changes nothing.
void VyxComboBoxCheck::setCheckedItem(int row)
{
    QStandardItem *item = m_model->item(row);
    if (!item)
        return;
    item->setData(true, Qt::UserRole);
    setLineText(item, true);
}

void VyxComboBoxCheck::clearState()
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->item(row)->setData(false, Qt::UserRole);
    // Cleared before the edit is, or slotCurrentTextChanged would write the old text back.
    m_shownText.clear();
    setCurrentText(QString());
}

QStringList VyxComboBoxCheck::getCheckedItem() const
{
    QStringList rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (isItemChecked(row))
            rows.append(QString::number(row));
    }
    return rows;
}

// Reads the edit, not the model. An empty edit yields a list with one empty string, and an item
// text containing a comma comes back in pieces.
QStringList VyxComboBoxCheck::getCheckedStringList() const
{
    return lineEdit()->text().split(QLatin1Char(','));
}

void VyxComboBoxCheck::slotCurrentIndexPressed(const QModelIndex &index)
{
    QStandardItem *item = m_model->itemFromIndex(index);
    if (!item)
        return;
    const bool checked = item->data(Qt::UserRole).toBool();
    // Pressing the checked item again leaves it checked, since setLineText ignores its flag in
    // this mode.
    if (m_delegate->getExclusive()) {
        setLineText(item, !checked);
        return;
    }
    qDebug() << "VyxComboBoxCheck::slotCurrentIndexPressed" << item->text() << "current Check state"
             << (checked ? "true" : "false");
    item->setData(!checked, Qt::UserRole);
    if (!checked) {
        setLineText(item, true);
        return;
    }
    bool anyChecked = false;
    // The pressed item is already unchecked here, so this looks for another checked one. With
    // "A,B" shown, pressing A finds B and leaves "B"; pressing B then finds none, so B is checked
    // again and the signal goes out.
    for (int row = 0; row < m_model->rowCount() && !anyChecked; ++row)
        anyChecked = isItemChecked(row);
    if (anyChecked) {
        setLineText(item, false);
    } else {
        // At least one item stays checked; the owner tells the user.
        item->setData(true, Qt::UserRole);
        Q_EMIT checkOneLanguages();
    }
}

void VyxComboBoxCheck::setLineText(QStandardItem *item, bool checked)
{
    if (m_delegate->getExclusive()) {
        // Clearing every row first is what keeps a single item checked.
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_model->item(row)->setData(false, Qt::UserRole);
        setCurrentIndex(item->row());
        item->setData(true, Qt::UserRole);
        return;
    }
    QString text = currentText();
    const QString name = item->text();
    // Whole parts are compared, so that "Chinese" is not taken as shown while "Chinese Traditional" is.
    QStringList parts = text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
    if (checked) {
        // Already shown, as when setCheckedItem is called twice for a row; returning avoids a
        // duplicate part.
        if (parts.contains(name))
            return;
        parts.append(name);
    } else {
        if (!parts.removeOne(name))
            return;
    }
    text = parts.join(QLatin1Char(','));
    // Stored before setCurrentText, whose change signal runs slotCurrentTextChanged at once; with
    // the old value still there, the new text would be undone.
    m_shownText = text;
    setCurrentText(text);
}

// Choosing a row makes QComboBox replace "A,B" with that row's text alone; this restores the
// joined text. The nested call caused by setCurrentText finds both texts equal and stops.
void VyxComboBoxCheck::slotCurrentTextChanged(const QString &text)
{
    if (m_delegate->getExclusive())
        return;
    if (text != m_shownText)
        setCurrentText(m_shownText);
}

bool VyxComboBoxCheck::eventFilter(QObject *watched, QEvent *event)
{
    // The read-only edit takes the clicks meant for the box, so a release on it opens the list and
    // goes no further.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && lineEdit()->isEnabled()) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

QSize VyxComboBoxCheck::sizeHint() const
{
    // From now on changeEvent must hand font changes to QComboBox, since a size based on the old
    // font may be in use.
    m_hintAsked = true;
    return QComboBox::sizeHint();
}

QSize VyxComboBoxCheck::minimumSizeHint() const
{
    m_hintAsked = true;
    return QComboBox::minimumSizeHint();
}

void VyxComboBoxCheck::changeEvent(QEvent *event)
{
    // The style sheet's font reaches the box when it is polished, mostly before it is laid out or drops down.
    // QComboBox then makes a popup and list of its own (replaced by ours at the first popup) to pass them the font;
    // with no list and no size hint yet there is nothing to update, and the font waits for the list.
    if (event->type() == QEvent::FontChange && !m_hintAsked && !findChild<QAbstractItemView *>()) {
        m_listFontPending = true;
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

OcrConvertComboBox::OcrConvertComboBox(QWidget *parent) : QComboBox(parent) {}
