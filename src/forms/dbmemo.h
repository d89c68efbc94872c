// Multi-line plain text bound to a memo or text field.
#pragma once

#include <QPlainTextEdit>

class FieldLink;
namespace engine { class Dataset; class Field; }

class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    DBMemo(engine::Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    // Writes the text into the field. Raises the field's error.
    void updateRecord();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void userChanged();

    FieldLink *m_link;
    bool m_showing = false;   // showField() is setting the text
};
