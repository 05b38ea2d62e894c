// SPDX-License-Identifier: MIT
// The editor: a drawing's object tree with undo history, properties and files.

#include "EditorWindow.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("docmodel editor"));

    CEditorWindow window;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        window.openFile(arguments.at(1));
    window.show();
    return app.exec();
}
