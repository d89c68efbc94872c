// A named link between a dataset and the controls and detail tables that
// follow it, as the data modules expose them ("dscli" for "cli").
#pragma once

#include <QObject>
#include <QPointer>

namespace engine {
class Dataset;
}

class TDataSource : public QObject {
    Q_OBJECT
public:
    TDataSource(const QString &name, engine::Dataset *dataset, QObject *parent = nullptr)
        : QObject(parent), m_dataset(dataset)
    {
        setObjectName(name);
    }

    QString name() const { return objectName(); }
    engine::Dataset *dataset() const { return m_dataset; }

private:
    QPointer<engine::Dataset> m_dataset;  // dataset shown; null once it is gone
};
