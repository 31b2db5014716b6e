/*
 * Builds the two panes of the picker and fills them from a JSON file in the sticker folder. The
 * constructor creates the list, the table and the model and connects the clicks, then loads last,
 * because loading writes into all three. loadConfig parses the file, loadStickers adds a header
 * row and a list entry for a group, and loadGroup places its images in the rows below.
 * Qt::UserRole links the parts: a list entry holds its header's row, an image cell its file path,
 * and the click handlers read them back.
 */
#include "annotation/stickermenuwidget.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QSvgRenderer>
#include <QTableView>

namespace {

constexpr int columns = 3;
constexpr int headerHeight = 30;
constexpr int rowHeight = 80;
constexpr int iconSide = 64;

} // namespace

StickerMenuWidget::StickerMenuWidget(const QString &stickerDir, QWidget *parent)
    : QWidget(parent), m_stickerDir(stickerDir)
{
    setObjectName(QStringLiteral("StickerMenuWidget"));
    setFixedSize(412, 438);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new QWidget(this);
    background->setObjectName(QStringLiteral("StickerMenuBK"));
    outer->addWidget(background);
    auto *inner = new QHBoxLayout(background);
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);

    m_groupList = new QListWidget(background);
    m_groupList->setObjectName(QStringLiteral("StickerTabList"));
    m_groupList->setFixedWidth(160);
    inner->addWidget(m_groupList);

    m_view = new QTableView(background);
    m_view->setObjectName(QStringLiteral("StickerView"));
    m_model = new QStandardItemModel(0, columns, m_view);
    m_view->setModel(m_model);
    m_view->horizontalHeader()->hide();
    m_view->verticalHeader()->hide();
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three columns of 80 take 240 of the 252 left beside the 160 wide list, so the grid fits
    // without a horizontal scroll bar.
    for (int c = 0; c < columns; ++c)
        m_view->setColumnWidth(c, 80);
    m_view->setIconSize(QSize(iconSide, iconSide));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    inner->addWidget(m_view);

    connect(m_groupList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The row stored at load time stays right because loading only appends rows; inserting or
        // sorting rows later would break the link.
        m_view->scrollTo(m_model->index(item->data(Qt::UserRole).toInt(), 0), QAbstractItemView::PositionAtTop);
    });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        Q_EMIT ToStickerSelected(index.data(Qt::UserRole).toString());
        // The widget outlives the showing of the menu, so a selection left here would still be
        // marked the next time.
        m_view->clearSelection();
    });

    loadConfig();
}

StickerMenuWidget::~StickerMenuWidget() = default;

bool StickerMenuWidget::isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // Catches drive forms such as "c:cat", which hold no separator and are not absolute; "cat:1"
    // passes.
    return !QDir::isAbsolutePath(name) && !(name.size() >= 2 && name.at(1) == QLatin1Char(':'));
}

void StickerMenuWidget::loadConfig()
{
    QFile file(m_stickerDir + QStringLiteral("/stickers.json"));
    qInfo() << "load sticker config file:" << file.fileName();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Cannot load sticker config file:" << file.errorString();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // The top level must be an array. On a failure here or above, both panes just stay empty.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qWarning() << "Cannot load sticker config file:" << file.fileName() << error.errorString();
        return;
    }
    loadStickers(document.toVariant().toList());
}

void StickerMenuWidget::loadStickers(const QList<QVariant> &groups)
{
    for (const QVariant &element : groups) {
        // The group is the object's first key in key order; the other keys do not count.
        const QVariantMap object = element.toMap();
        // An element that is not an object converts to an empty map, and firstKey needs at least
        // one entry.
        if (object.isEmpty())
            continue;
        const QString group = object.firstKey();
        const QVariant value = object.first();
        if (!isSafeName(group)) {
            qWarning() << "skipped sticker group with an unsafe name:" << group;
            continue;
        }

        // Rows run on through all groups: a first group with four images takes row 0 for its
        // header and rows 1 and 2 for the images, so the next header is row 3.
        const int headerRow = m_model->rowCount();
        m_model->setRowCount(headerRow + 1);
        m_model->setItem(headerRow, 0, new QStandardItem(group));
        m_view->setRowHeight(headerRow, headerHeight);
        m_view->setSpan(headerRow, 0, 1, columns);

        auto *listItem = new QListWidgetItem(group, m_groupList);
        listItem->setData(Qt::UserRole, headerRow);

        if (value.userType() == QMetaType::QVariantList) {
            QList<QString> files;
            for (const QVariant &name : value.toList())
                files.append(name.toString());
            // The row count already includes the header, so it is the first row below it.
            loadGroup(files, group, m_model->rowCount());
        } else if (value.userType() == QMetaType::QString) {
            // A star takes the PNG files found in the group's folder, in the order the file system
            // gives; SVG files need to be listed by name.
            if (value.toString() == QLatin1String("*")) {
                const QStringList files =
                    QDir(m_stickerDir + QLatin1Char('/') + group)
                        .entryList({QStringLiteral("*.png")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
                loadGroup(files, group, m_model->rowCount());
            }
        } else {
            qWarning() << "cannot load stickers group:" << group;
        }
    }
}

void StickerMenuWidget::loadGroup(const QList<QString> &files, const QString &group, int firstRow)
{
    const qreal ratio = qApp->devicePixelRatio();
    // The image is made in device pixels: at a ratio of 1.5 its side is 96, shown as 64.
    const int side = qRound(iconSide * ratio);
    int i = 0;
    for (const QString &name : files) {
        if (!isSafeName(name)) {
            qWarning() << "skipped sticker with an unsafe name:" << group << name;
            continue;
        }
        // With firstRow 1, the fifth image (i = 4) lands in row 2, column 1. Skipped names do not
        // advance i, so they leave no gap.
        const int row = firstRow + i / columns;
        const int column = i % columns;
        ++i;
        if (m_model->rowCount() < row + 1)
            m_model->setRowCount(row + 1);
        m_view->setRowHeight(row, rowHeight);

        // Cleared first, so a file that does not load leaves an empty icon rather than stray memory.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The three values go in with a single arg call, so a "%1" inside a folder or file name is
        // not replaced in turn.
        const QString path = QStringLiteral("%1/%2/%3").arg(m_stickerDir, group, name);
        if (name.endsWith(QLatin1String("svg"), Qt::CaseInsensitive)) {
            QSvgRenderer renderer(path);
            if (renderer.isValid()) {
                QPainter painter(&image);
                // Without a target rectangle the drawing is stretched over the whole square, while
                // a PNG below keeps its proportions.
                renderer.render(&painter);
            }
        } else if (name.endsWith(QLatin1String("png"), Qt::CaseInsensitive)) {
            const QImage loaded(path);
            if (!loaded.isNull()) {
                const QImage scaled = loaded.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QPainter painter(&image);
                // Centres the scaled image: 200 by 100 at side 64 becomes 64 by 32 and is drawn at
                // 0, 16.
                painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
            }
        }
        // Set only after the painting, since a painter on an image with a ratio would work in
        // logical units and the offsets above are in pixels.
        image.setDevicePixelRatio(ratio);

        auto *item = new QStandardItem(QIcon(QPixmap::fromImage(image)), QString());
        // The click handler reads this path. It is set even when the image did not load.
        item->setData(path, Qt::UserRole);
        item->setEditable(false);
        m_model->setItem(row, column, item);
    }
}
