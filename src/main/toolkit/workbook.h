#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "database/value.h"

// Writes one worksheet: the headings as the first row, then each row in order. Integers
// are written as number cells, every other value as a text cell. The file is written beside
// the target under a temporary name and renamed into place, so a failure never leaves a
// half-written workbook. Throws on failure.
void write_workbook(const QString& path, const QStringList& headings,
                    const std::vector<std::vector<Value>>& rows);
