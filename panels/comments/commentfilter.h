#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QStringList>

class CommentItem;
class FlowLayout;
class QPushButton;

// The comment list's filter pop-up: one checkable chip per distinct author, type and colour of the listed
// comments, in three sections. The checked names survive from one opening to the next; nothing applies before
// "OK" (signalConfirm). GUI thread only.
class CommentFilter : public QFrame
{
    Q_OBJECT
public:
    explicit CommentFilter(QWidget *parent);
    ~CommentFilter() override;

    // Deletes every chip; the checked names of the last "OK" stay.
    void clearData();
    void addFilter(const CommentItem *item);
    void popup(const QPoint &globalPos);
    // The checked chips' names joined by "|"; remembers them and collects the checked authors, types and colours.
    QString getFilter();
    // The checked authors and type names, each escaped for a literal match, joined by "|".
    QString getAuthor() const;
    QString getType() const;
    QList<QColor> getColor() const { return m_checkedColors; }
    // The first listed colour within 3 of colour (summed over red, green and blue); -1 when none.
    int indexOfColor(const QColor &color) const;

    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *clearButton() const { return m_clear; }

public Q_SLOTS:
    void slotClearFilterClicked();

Q_SIGNALS:
    void signalConfirm();

private:
    QPushButton *addChip(FlowLayout *layout, const QString &type, const QVariant &name, const QString &label);

    QStringList m_authors;
    QList<int> m_types;
    QList<QColor> m_colors;
    QStringList m_selectedNames;
    FlowLayout *m_authorLayout = nullptr;
    FlowLayout *m_typeLayout = nullptr;
    FlowLayout *m_colorLayout = nullptr;
    QStringList m_checkedAuthors;
    QStringList m_checkedTypes;
    QList<QColor> m_checkedColors;
    QList<QPushButton *> m_chips;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_clear = nullptr;
};
