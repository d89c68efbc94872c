// Bringing a folder made by an earlier version up to today's declared
// layout: the indexes declared since it was made, and the marks that keep
// a freed row id from going to another row.
#pragma once

#include <QStringList>

namespace engine {

class Database;
class TableSchema;

// Adds to an existing table of db the named indexes of declared that its
// stored schema lacks, and returns their names; the derived columns such an
// index holds are added with it. An index whose fields the table does not
// have, or a unique one its rows already break, is left out.
QStringList addMissingIndexes(Database &db, const TableSchema &declared);

// Gives every table of db that lacks it the mark of the highest row id it
// freed (at least the highest it holds) and the triggers that keep every
// new row above it, in one transaction; returns the tables given it. Only
// reads when none lacks it.
QStringList addRowIdMarks(Database &db);

} // namespace engine
