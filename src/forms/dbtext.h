// Read-only label showing a field's display text.
#pragma once

#include <QLabel>

class FieldLink;
namespace engine { class Dataset; class Field; }

// A QLabel whose text follows one field of a dataset; it only reads through its link and never
// writes to the field.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    DBText(engine::Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;

private:
    void showField();

    // Created with the label as its QObject parent, so it is destroyed with the label.
    FieldLink *m_link;
};
