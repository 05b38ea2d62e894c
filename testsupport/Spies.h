// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_SPIES_H
#define DOCMODEL_TESTSUPPORT_SPIES_H

// Signal spies for QtTest programs; the only part of the test support that needs QtTest.

#include <docmodel/docmodel.h>

#include <QtCore/QList>
#include <QtCore/QMetaMethod>
#include <QtCore/QStringList>
#include <QtTest/QSignalSpy>

#include <memory>
#include <vector>

// One spy per signal of a document's undo stack and of the document's operation pair.
struct StackSpies
{
    explicit StackSpies(CDocumentBase *document)
        : begin(document, &CDocumentBase::onBeginOperation)
        , end(document, &CDocumentBase::onEndOperation)
        , cleanChanged(document->operationStack(), &CModelOperationStack::cleanChanged)
        , changed(document->operationStack(), &CModelOperationStack::changed)
        , started(document->operationStack(), &CModelOperationStack::operationStarted)
        , finished(document->operationStack(), &CModelOperationStack::operationFinished)
    { }
    Q_DISABLE_COPY(StackSpies)

    // The argument of each cleanChanged signal, in order.
    QList<bool> cleanValues() const
    {
        QList<bool> values;
        for (const QList<QVariant> &arguments : cleanChanged)
            values.append(arguments.at(0).toBool());
        return values;
    }
    int total() const
    {
        return int(begin.count() + end.count() + cleanChanged.count() + changed.count()
                   + started.count() + finished.count());
    }

    QSignalSpy begin;
    QSignalSpy end;
    QSignalSpy cleanChanged;
    QSignalSpy changed;
    QSignalSpy started;
    QSignalSpy finished;
};

// Spies on every signal of an object.
class CObjectSignalLog
{
public:
    explicit CObjectSignalLog(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            m_names.append(QString::fromLatin1(method.methodSignature()));
            m_spies.emplace_back(new QSignalSpy(object, method));
        }
    }

    // The signatures of the signals that came, in the order the class declares them.
    QStringList fired() const
    {
        QStringList names;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            if (m_spies[i]->count() > 0)
                names.append(m_names.at(int(i)));
        }
        return names;
    }

private:
    QStringList m_names;
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

#endif // DOCMODEL_TESTSUPPORT_SPIES_H
