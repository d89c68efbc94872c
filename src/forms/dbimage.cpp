/*
 * Shows the image stored in a field. showField decodes the field's bytes into m_image whenever the
 * link reports new data, and scaleImage fits that image to the label, again after every resize.
 * setImageData asks the link to edit, writes the bytes and shows the result.
 */
#include "dbimage.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

#include <QResizeEvent>

DBImage::DBImage(QWidget *parent)
    : QLabel(parent)
    , m_link(new FieldLink(this))
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(32, 32);
    setFrameShape(QFrame::StyledPanel);
    connect(m_link, &FieldLink::dataChanged, this, &DBImage::showField);
}

void DBImage::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBImage::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBImage::field() const { return m_link->field(); }

void DBImage::setImageData(const QByteArray &bytes)
{
    // When edit is refused, nothing is written or marked.
    if (!m_link->edit())
        return;
    m_link->setModified(true);
    try {
        m_link->write([&](engine::Field &f) { f.setAsBytes(bytes); });
    } catch (...) {
        Application::showException(std::current_exception());
    }
    showField();
}

void DBImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    scaleImage();
}

void DBImage::showField()
{
    engine::Field *f = m_link->field();
    m_image = f && !f->isNull() ? QImage::fromData(f->asBytes()) : QImage();
    scaleImage();
}

void DBImage::scaleImage()
{
    if (m_image.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    QImage shown = m_image;
    // Only shrinks: an image smaller than the box is shown at its own size.
    if (m_image.width() > room.width() || m_image.height() > room.height())
        shown = m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(shown));
}
