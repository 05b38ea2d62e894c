// SPDX-License-Identifier: MIT
// The editor: a drawing's object tree with undo history, properties and files.

#include "EditorWindow.h"
#include "Recovery.h"

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("docmodel editor"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption journals(
        QStringLiteral("journals"),
        QStringLiteral("Keeps the journals of unsaved changes in <directory>."),
        QStringLiteral("directory"));
    parser.addOption(journals);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The drawing to open."));
    parser.process(app);
    EditorRecovery::setJournalDirectory(parser.value(journals));

    CEditorWindow window;
    window.show();
    // What a crashed editor left comes first; a file named on the command line replaces it.
    window.offerRecovery();
    if (!parser.positionalArguments().isEmpty())
        window.openFile(parser.positionalArguments().constFirst());
    return app.exec();
}
