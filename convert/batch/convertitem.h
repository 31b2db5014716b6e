#pragma once

#include <QIntValidator>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;

// The page boxes' validator: 1 to the page count; an empty box may be left and becomes the bottom again.
class CustomIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    using QIntValidator::QIntValidator;
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// Start and end page of one batch row; each box keeps the range ordered when its editing ends.
class ConvertPageRange : public QWidget
{
    Q_OBJECT
public:
    explicit ConvertPageRange(QWidget *parent = nullptr);

    void setPageNumber(int n);
    // 0 when the box is empty or not a number.
    int getStartPage() const;
    int getEndPage() const;

    QLineEdit *beginEdit() const { return m_begin; }
    QLineEdit *endEdit() const { return m_end; }

private:
    QLineEdit *m_begin = nullptr;
    QLineEdit *m_end = nullptr;
    CustomIntValidator *m_validator = nullptr;
    int m_pageNumber = 0;
};

// One row of the batch list. Passive: it shows what the batch dialog sets and reports clicks by signal.
class ConvertItem : public QWidget
{
    Q_OBJECT
public:
    enum StatusFlag { Added = 0, Ready = 1, Locked = 2, Succeeded = 3, Failed = 4, Converting = 5, Unreadable = 6 };
    Q_ENUM(StatusFlag)
    // What the file, read with the row's password, lets the row write: a target that keeps no protection
    // (PDF/A) needs every right, the others the copy right.
    enum Rights { NoRights = 0, CopyRights = 1, EveryRight = 2 };

    explicit ConvertItem(QWidget *parent = nullptr);

    void setRow(int row);
    int getRow() const { return m_row; }
    void setData(QListWidgetItem *item, const QString &path);
    QString filePath() const { return m_filePath; }
    QListWidgetItem *getWidgetItem() const { return m_item; }
    void setStatus(StatusFlag status);
    StatusFlag getStatus() const { return m_status; }
    // The tooltip of the status icon, where a failure's reason is shown.
    void setToolTip(const QString &tip);
    void disabelPageNumber();
    // Enables the page range only where the target takes one (setRangeOffered).
    void enablePageNumber();
    // Whether the row's target converts a range of pages: EPUB and PDF/A always take the whole file, and no status
    // offers the range then.
    void setRangeOffered(bool offered);
    void setPassword(const QString &password) { m_password = password; }
    QString password() const { return m_password; }
    void setRights(Rights rights) { m_rights = rights; }
    Rights rights() const { return m_rights; }
    void setOutFilePath(const QString &path) { m_outFilePath = path; }
    // The output path once set, else the source path.
    QString outFilePath() const;
    void setTotalCount(int n);
    int totalCount() const;
    void setPageCount(int n);
    int getStartPage() const;
    int getEndPage() const;
    void setValue(int value);
    int value() const;
    // The batch dialog holds the row's buttons while a run or a password prompt is under way.
    void setButtonsEnabled(bool enabled);

    ConvertPageRange *pageRange() const { return m_range; }

signals:
    void deleteItem(ConvertItem *item);
    void itemlockPress(ConvertItem *item);
    void itemRestart(int row);

private:
    int m_row = 0;
    QString m_password;
    QString m_filePath;
    QString m_outFilePath;
    QListWidgetItem *m_item = nullptr;
    int m_pageCount = -1;
    StatusFlag m_status = Added;
    Rights m_rights = NoRights;
    bool m_rangeOffered = true;
    // Start and end box texts set aside while the target takes the whole file.
    QStringList m_keptRange;

    QLabel *m_noLab = nullptr;
    QLabel *m_nameLab = nullptr;
    QLabel *m_totalLab = nullptr;
    ConvertPageRange *m_range = nullptr;
    QLabel *m_tips = nullptr;
    QPushButton *m_unlock = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_restart = nullptr;
    QPushButton *m_explorer = nullptr;
};

// "Add Files" with a drop-down of the three ways to add.
class AddConvFileBtn : public QWidget
{
    Q_OBJECT
public:
    explicit AddConvFileBtn(QWidget *parent = nullptr);

    QMenu *menu() const { return m_menu; }
    QPushButton *mainButton() const { return m_main; }

signals:
    void toAddFiles();
    void toAddOpenFiles();
    void toAddFolder();

private:
    QPushButton *m_main = nullptr;
    QPushButton *m_option = nullptr;
    QMenu *m_menu = nullptr;
};
