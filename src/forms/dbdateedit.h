// Date edit bound to a date field: typed text is read by textoafecha, and a
// button beside the text opens a calendar.
#pragma once

#include <QLineEdit>

class FieldLink;
class QCalendarWidget;
namespace engine { class Dataset; class Field; }

class DBDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);
    DBDateEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    // Writes the typed date into the field (an empty text empties it).
    // Raises NuvraError "'<text>' no es una fecha válida" when the text
    // names no date.
    void updateRecord();
    // Opens the calendar on the field's date (today when empty).
    void showCalendar();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void userEdited();
    void dateChosen(const QDate &date);

    FieldLink *m_link;
    QCalendarWidget *m_calendar = nullptr;   // popup, created on first use
    QAction *m_calendarAction;
    bool m_refusing = false;   // a typed date's refusal is being shown
};
