// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_ITEMMODELSIGNALLOG_H
#define DOCMODEL_TESTSUPPORT_ITEMMODELSIGNALLOG_H

#include <QtCore/QAbstractItemModel>
#include <QtCore/QObject>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QStringList>
#include <QtCore/QVector>

// Every signal of a model in the order it came, each as one line such as
// "rowsAboutToBeInserted(P,1,1)" or "dataChanged(P;display,edit)", with the model's state at
// that moment. An index is named by its text, or by its row with ByRow; the root is "root".
class CItemModelSignalLog
{
public:
    // ByRow gives the row alone, so the first child of each parent is "0"; ByText asks for data()
    // and tells indexes apart only where their texts differ.
    enum Naming { ByText, ByRow };

    // Connects to the model for the lifetime of the log. The slots hold this, so the log must stay
    // where it was built. Within one thread the connections are direct, so labels are made while
    // the signal is being emitted.
    explicit CItemModelSignalLog(QAbstractItemModel *model, Naming naming = ByText)
        : m_model(model)
        , m_naming(naming)
    {
        using M = QAbstractItemModel;
        // Builds a slot for a signal name. The inner lambda copies this and the name pointer
        // because it outlives the outer lambda and the constructor; the names must live as long,
        // as string literals do.
        const auto rows = [this](const char *name) {
            return [this, name](const QModelIndex &parent, int first, int last) {
                // The two-string arg() fills %1 and %2 in one pass and the numbers then take %3
                // and %4: rows 2 to 4 under P give "rowsInserted(P,2,4)".
                add(QStringLiteral("%1(%2,%3,%4)")
                        .arg(QLatin1String(name), label(parent))
                        .arg(first)
                        .arg(last));
            };
        };
        const auto moves = [this](const char *name) {
            return [this, name](const QModelIndex &parent, int first, int last,
                                const QModelIndex &destination, int row) {
                add(QStringLiteral("%1(%2,%3,%4,%5,%6)")
                        .arg(QLatin1String(name), label(parent))
                        .arg(first)
                        .arg(last)
                        .arg(label(destination))
                        .arg(row));
            };
        };
        const auto layout = [this](const char *name) {
            return [this, name](const QList<QPersistentModelIndex> &parents,
                                QAbstractItemModel::LayoutChangeHint hint) {
                // An empty parents list, Qt's way to mean the whole model, leaves the part before
                // the semicolon empty; with no hint the line is "layoutChanged(;0)".
                QStringList labels;
                for (const QPersistentModelIndex &parent : parents)
                    labels.append(label(parent));
                add(QStringLiteral("%1(%2;%3)")
                        .arg(QLatin1String(name), labels.join(QLatin1Char(',')),
                             hint == QAbstractItemModel::VerticalSortHint
                                 ? QStringLiteral("sort")
                                 : QString::number(int(hint))));
            };
        };
        QObject::connect(model, &M::rowsAboutToBeInserted, &m_context,
                         rows("rowsAboutToBeInserted"));
        QObject::connect(model, &M::rowsInserted, &m_context, rows("rowsInserted"));
        QObject::connect(model, &M::rowsAboutToBeRemoved, &m_context, rows("rowsAboutToBeRemoved"));
        QObject::connect(model, &M::rowsRemoved, &m_context, rows("rowsRemoved"));
        // Column signals carry a parent, first and last just as row signals do, so rows() serves
        // them too.
        QObject::connect(model, &M::columnsAboutToBeInserted, &m_context,
                         rows("columnsAboutToBeInserted"));
        QObject::connect(model, &M::columnsAboutToBeRemoved, &m_context,
                         rows("columnsAboutToBeRemoved"));
        QObject::connect(model, &M::rowsAboutToBeMoved, &m_context, moves("rowsAboutToBeMoved"));
        QObject::connect(model, &M::rowsMoved, &m_context, moves("rowsMoved"));
        QObject::connect(model, &M::columnsAboutToBeMoved, &m_context,
                         moves("columnsAboutToBeMoved"));
        QObject::connect(model, &M::layoutAboutToBeChanged, &m_context,
                         layout("layoutAboutToBeChanged"));
        QObject::connect(model, &M::layoutChanged, &m_context, layout("layoutChanged"));
        QObject::connect(model, &M::modelAboutToBeReset, &m_context,
                         [this] { add(QStringLiteral("modelAboutToBeReset")); });
        QObject::connect(model, &M::modelReset, &m_context,
                         [this] { add(QStringLiteral("modelReset")); });
        // The slot takes no parameters, so Qt drops the orientation and the section range.
        QObject::connect(model, &M::headerDataChanged, &m_context,
                         [this] { add(QStringLiteral("headerDataChanged")); });
        QObject::connect(
            model, &M::dataChanged, &m_context,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QVector<int> &roles) {
                // A role missing from roleNames() leaves an empty name between the commas. An
                // empty role list, by which Qt means that any role may have changed, gives
                // "dataChanged(P;)".
                const QHash<int, QByteArray> names = m_model->roleNames();
                QStringList labels;
                for (int role : roles)
                    labels.append(QString::fromLatin1(names.value(role)));
                // A single cell shows as "A", a range as "A..C" from its two corners.
                const QString span = topLeft == bottomRight
                    ? label(topLeft)
                    : label(topLeft) + QStringLiteral("..") + label(bottomRight);
                add(QStringLiteral("dataChanged(%1;%2)").arg(span, labels.join(QLatin1Char(','))));
            });
    }

    QStringList take()
    {
        // Copied before the clear, so each call returns only the lines added since the one before.
        const QStringList lines = m_lines;
        m_lines.clear();
        return lines;
    }
    // Signals of the model's own class join the same log.
    void add(const QString &line) { m_lines.append(line); }

private:
    QString label(const QModelIndex &index) const
    {
        // Tested first, since an invalid index has row -1 and no text.
        if (!index.isValid())
            return QStringLiteral("root");
        return m_naming == ByRow ? QString::number(index.row()) : index.data().toString();
    }

    QAbstractItemModel *m_model;
    Naming m_naming;
    // Context of every connection: its destruction along with the log disconnects them, so a model
    // that lives longer does not call into a dead log.
    QObject m_context;
    QStringList m_lines;
};

#endif // DOCMODEL_TESTSUPPORT_ITEMMODELSIGNALLOG_H
