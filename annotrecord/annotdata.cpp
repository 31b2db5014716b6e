/*
 * Sets up annotation records and copies them. The base constructor gives a record its name and
 * times, then the subclass constructors here write their type and defaults over the base's fields.
 */
#include "annotrecord/annotdata.h"

#include <QUuid>

namespace vyx {

// createTime is declared before modifyTime, so it is already set when modifyTime reads it, and
// both start equal.
AnnotData::AnnotData()
    : name(QUuid::createUuid().toString(QUuid::WithBraces)), createTime(QDateTime::currentDateTime()),
      modifyTime(createTime)
{
}

// The name is copied too, so a copy carries its source's UUID. A new field must be added both here
// and in operator=.
AnnotData::AnnotData(const AnnotData &other)
    : type(other.type), handle(other.handle), rect(other.rect), page(other.page), document(other.document),
      extraText(other.extraText), name(other.name), author(other.author), subject(other.subject),
      createTime(other.createTime), modifyTime(other.modifyTime), contents(other.contents),
      pageIndex(other.pageIndex), color(other.color), fillColor(other.fillColor), opacity(other.opacity),
      lastOfBatch(other.lastOfBatch),
      popup(other.popup ? QSharedPointer<AnnotPopup>::create(*other.popup) : QSharedPointer<AnnotPopup>())
{
}

AnnotData &AnnotData::operator=(const AnnotData &other)
{
    if (this == &other)
        return *this;
    AnnotData copy(other);
    type = copy.type;
    handle = copy.handle;
    rect = copy.rect;
    page = copy.page;
    document = copy.document;
    extraText = copy.extraText;
    name = copy.name;
    author = copy.author;
    subject = copy.subject;
    createTime = copy.createTime;
    modifyTime = copy.modifyTime;
    contents = copy.contents;
    pageIndex = copy.pageIndex;
    color = copy.color;
    fillColor = copy.fillColor;
    opacity = copy.opacity;
    lastOfBatch = copy.lastOfBatch;
    // Takes the pop-up that the temporary copy made, so this record and other keep separate ones.
    popup = copy.popup;
    return *this;
}

AnnotChars::AnnotChars()
{
    // Just the default: the maker of an underline, strikethrough or squiggly mark has to set type
    // afterwards.
    type = AnnotHighlight;
}

AnnotTextBoxData::AnnotTextBoxData() : textColor(QStringLiteral("#000000"))
{
    type = AnnotTextbox;
    rect = QRectF(0, 0, 220, 36);
    color = QColor(QStringLiteral("#F09628"));
    fillColor = QColor(QStringLiteral("#FFFFFF"));
    font.setPointSize(16);
}

AnnotSticker::AnnotSticker()
{
    type = AnnotStickerType;
    rect = QRectF(0, 0, 64, 64);
}

} // namespace vyx
