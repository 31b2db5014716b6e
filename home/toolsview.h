#pragma once

#include "widgets/toolsviewdata.h"

#include <QStringList>
#include <QToolButton>
#include <QWidget>

class CreatePdfMenu;
class QScrollArea;

// A tool tile: an icon, a title and one or two lines of description, painted by the tile itself.
class ToolsItemButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    // Does not repaint by itself.
    void setMessages(const QStringList &lines) { m_messages = lines; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_messages;
    bool m_hover = false;
};

// The Tools page's background: a pale gradient from the top.
class ToolsCenterWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The home tab's Tools page: tiles in four sections that ask for their input files and hand the work on to a main
// window through the process-wide relay.
class ToolsView : public QWidget
{
    Q_OBJECT
public:
    explicit ToolsView(QWidget *parent = nullptr);
    ~ToolsView() override;

    // Asks for one PDF file and sends it, with the operation, to the main window.
    void setOperator(vyx::OpenFileWithOperator op);
    // Asks for PDF files and opens the batch conversion with them and the target (a Convert::Type).
    void setConvertFile(int type);
    CreatePdfMenu *createPdfMenu() const { return m_createPdfMenu; }

private:
    void initView();
    void initConnects();

    ToolsCenterWidget *m_center = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    ToolsItemButton *m_chatWithPdf = nullptr;
    ToolsItemButton *m_pdfEdit = nullptr;
    ToolsItemButton *m_ocr = nullptr;
    ToolsItemButton *m_pdfToWord = nullptr;
    ToolsItemButton *m_pdfToExcel = nullptr;
    ToolsItemButton *m_pdfToPpt = nullptr;
    ToolsItemButton *m_pdfToImage = nullptr;
    ToolsItemButton *m_createPdf = nullptr;
    CreatePdfMenu *m_createPdfMenu = nullptr;
};
