// A source for the report engine's tests whose rows are read again while
// they are drained.
#pragma once

#include "printing/datasource.h"

// Rows whose data changes while they are drained: at its second part the
// source holds the rows of after instead, from the first, and says it
// started over, as a query that reads its rows again does.
class ChangedWhileDrained : public MemoryDataSource {
public:
    using MemoryDataSource::MemoryDataSource;
    bool drain(int) override
    {
        if (++drains < 2)
            return true;
        if (drains == 2) {
            clear();
            for (const QVariantList &row : std::as_const(after))
                appendRow(row);
            first();
            again = true;
        }
        return false;
    }
    bool startedOver() override
    {
        const bool was = again;
        again = false;
        return was;
    }
    QList<QVariantList> after;
    int drains = 0;
    bool again = false;
};
