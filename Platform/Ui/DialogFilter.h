#pragma once
// File-dialog filters written as the program's texts give them, "description|patterns|
// description|patterns" with patterns separated by ';', turned into the form QFileDialog reads
// ("description (patterns);;..."). A description that names its own patterns in parentheses
// shows the real list instead, since the dialog takes the patterns from the last parentheses.
#include <QString>

QString DialogFilter(const QString& pairs);
