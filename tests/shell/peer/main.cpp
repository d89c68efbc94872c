// A second program on a data folder: appends one row to a table, or changes
// the first row whose key field holds a value, then prints "ok".
//   shell_peer <folder> append <table file> Field=Value...
//   shell_peer <folder> edit <table file> <key field> <key value> Field=Value...
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    try {
        engine::Table t;
        t.setObjectName(QStringLiteral("peer"));
        t.setDatabaseName(args.at(0));
        t.setTableName(args.at(2));
        t.open();
        int first = 3;
        if (args.at(1) == QLatin1String("append")) {
            t.append();
        } else if (args.at(1) == QLatin1String("edit") && args.size() >= 5) {
            if (!t.locate(args.at(3), args.at(4)))
                return 3;
            t.edit();
            first = 5;
        } else {
            return 2;
        }
        for (const QString &pair : args.mid(first))
            t.fieldByName(pair.section(QLatin1Char('='), 0, 0)).setText(pair.section(QLatin1Char('='), 1));
        t.post();
        t.close();
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
