// Picture bound to a graphic or blob field holding image bytes (any format
// Qt reads), shown whole inside the control, proportions kept.
#pragma once

#include <QLabel>

class FieldLink;
namespace engine { class Dataset; class Field; }

class DBImage : public QLabel {
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    // The picture shown (null when the field is empty or not an image).
    QImage image() const { return m_image; }
    // Stores image bytes in the field (putting the dataset into edit).
    void setImageData(const QByteArray &bytes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showField();
    void scaleImage();

    FieldLink *m_link;
    QImage m_image;   // decoded picture of the field
};
