#pragma once

#include <QString>

class QIcon;

// The path of a resource file: inside the program's resource directory when the program
// runs from its installed layout, inside the current working directory otherwise.
QString resource_path(const QString& relative);

// The installed layout's resource directory (<prefix>/share/karvel_pro beside <prefix>/bin),
// or an empty text when the program does not run from such a layout.
QString packaged_resource_dir();

// The window icon from "app_icon.ico"; throws when it cannot be read.
QIcon load_app_icon();
