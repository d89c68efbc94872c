// Record navigator: buttons that move a dataset's cursor (first, back a
// page, prior, next, forward a page, last) and keep and return to a
// bookmarked record. Buttons follow the cursor's Bof/Eof.
#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include "engine/dataset.h"

class QToolButton;

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button {
        First = 0x01,
        PriorPage = 0x02,
        Prior = 0x04,
        Next = 0x08,
        NextPage = 0x10,
        Last = 0x20,
        SetBookmark = 0x40,
        GotoBookmark = 0x80,
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    static constexpr Buttons AllButtons = Buttons(0xff);

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    engine::Dataset *dataset() const { return m_dataset; }
    // Buttons shown (all by default).
    void setVisibleButtons(Buttons buttons);
    // Records moved by the page buttons (10 by default).
    void setPageSize(int records) { m_pageSize = records; }
    int pageSize() const { return m_pageSize; }

    // Does what the button does (as a click would).
    void press(Button button);
    QToolButton *button(Button button) const;
    bool hasBookmark() const { return m_bookmark.isValid(); }

private:
    void updateButtons();
    void addButton(Button which, const QString &hint);

    QPointer<engine::Dataset> m_dataset;           // dataset moved
    QList<QMetaObject::Connection> m_connections;  // to its signals
    QMap<Button, QToolButton *> m_buttons;         // one per kind
    engine::Bookmark m_bookmark;                   // record kept by SetBookmark
    int m_pageSize = 10;                           // records per page button
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBNavigator::Buttons)
