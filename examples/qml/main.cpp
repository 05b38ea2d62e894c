// SPDX-License-Identifier: MIT
// A QML front end on the library: the object tree in a TreeView (double click to rename), the
// history in a ListView that jumps on click, Undo and Redo buttons, the modified marker in the
// title. Every binding reads a property of the document, its stack or a model; there is no
// wrapper.
//
//     docmodel_qml [--screenshot FILE]
//
// With --screenshot it renames and undoes a little, grabs the window to FILE and quits.

#include <docmodel/docmodel.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

class CSketch : public CDocumentBase
{
    Q_OBJECT

public:
    CSketch()
        : CDocumentBase(QStringLiteral("Sketch"), QImage())
    { }

    // The tree a new sketch starts with: part of the new document, so it is unmodified. Its
    // objects are plain IModelObjects: the views show and rename what every object has.
    void initialize() override
    {
        const QStringList layers = {QStringLiteral("Background"), QStringLiteral("Shapes")};
        for (const QString &layerName : layers) {
            auto *layer = new IModelObject(layerName, QImage());
            layer->insertInto(this, nullptr);
            for (int i = 1; i <= 3; ++i) {
                auto *shape = new IModelObject(layerName + QStringLiteral(" %1").arg(i), QImage());
                shape->insertInto(layer, nullptr);
            }
        }
    }
    QString formatName() override { return QStringLiteral("Sketch"); }
    CStreamVersion fileVersion() override { return CStreamVersion(1, 0); }
};

// A few edits, so the picture shows a history with a redo row and a modified document.
void editForScreenshot(CModelItemModel *tree)
{
    const QModelIndex shapes = tree->index(1, 0);
    tree->setData(tree->index(0, 0, shapes), QStringLiteral("Wheel"));
    tree->setData(tree->index(1, 0, shapes), QStringLiteral("Axle"));
    tree->setData(tree->index(2, 0, shapes), QStringLiteral("Door"));
    tree->document()->operationStack()->undo();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Grab the window to <file> and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    auto *sketch = new CSketch;
    sketch->newDocument();
    sketch->operationStack()->setEnabled(true);
    CModelItemModel tree(sketch);
    CUndoHistoryModel history(sketch->operationStack());
    history.setEmptyLabel(QStringLiteral("<new sketch>"));

    int status = 0;
    {
        QQmlApplicationEngine engine;
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("sketch"), sketch);
        context->setContextProperty(QStringLiteral("stack"), sketch->operationStack());
        context->setContextProperty(QStringLiteral("treeModel"), &tree);
        context->setContextProperty(QStringLiteral("historyModel"), &history);
        engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));
        auto *window = engine.rootObjects().isEmpty()
            ? nullptr
            : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (!window) {
            std::fprintf(stderr, "docmodel_qml: Main.qml did not load\n");
            status = 1;
        } else if (parser.isSet(screenshot)) {
            editForScreenshot(&tree);
            const QString file = parser.value(screenshot);
            // Once the edits have been laid out and drawn.
            QTimer::singleShot(500, window, [window, file, &status] {
                const QImage image = window->grabWindow();
                if (image.isNull() || !image.save(file)) {
                    std::fprintf(stderr, "docmodel_qml: could not grab the window to %s\n",
                                 qPrintable(file));
                    status = 1;
                }
                QGuiApplication::quit();
            });
            app.exec();
        } else {
            status = app.exec();
        }
    }
    sketch->close();
    return status;
}

#include "main.moc"
