/*
 * Dumps whole tables to the Qt debug log, one line per row as name=value pairs. print walks the
 * four history tables through printTable, which the notification and peer device printers also
 * call for their single tables.
 */
#include "db/printhistorytable.h"

#include <QDebug>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "db/sql.h"

PrintHistoryTable* PrintHistoryTable::instance_ = nullptr;

PrintHistoryTable* PrintHistoryTable::instance()
{
    if (!instance_)
        instance_ = new PrintHistoryTable();
    return instance_;
}

void PrintHistoryTable::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void PrintHistoryTable::print() const
{
    for (const QString& table : {SQL::getMainTableName(), SQL::getFileTableName(), SQL::getDaylinkTableName(),
                                 SQL::getRecvShareDevTableName()})
        printTable(table);
}

void PrintHistoryTable::printTable(const QString& table)
{
    qDebug().noquote() << "----------------" << table << "----------------";
    // The name comes from the fixed table list above, never from input.
    QSqlQuery query = SQL::instance()->select(QString("SELECT * FROM %1").arg(table));
    // When the database is not usable the query is empty, so only the dashed header line is
    // written.
    while (query.next()) {
        const QSqlRecord row = query.record();
        QStringList cells;
        for (int i = 0; i < row.count(); ++i) {
            const QVariant v = row.value(i);
            // Blobs are shown only as their size, so a thumbnail does not flood the log; other
            // values are printed as text.
            cells << row.fieldName(i) + "=" +
                         (v.type() == QVariant::ByteArray ? QString("<%1 bytes>").arg(v.toByteArray().size())
                                                          : v.toString());
        }
        qDebug().noquote() << cells.join(", ");
    }
}
