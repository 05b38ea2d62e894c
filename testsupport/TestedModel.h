// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_TESTEDMODEL_H
#define DOCMODEL_TESTSUPPORT_TESTEDMODEL_H

// An item model under test, with a fatal QAbstractItemModelTester and a log of its signals.

#include "ItemModelSignalLog.h"

#include <QtTest/QAbstractItemModelTester>

#include <memory>

// The base of a fixture that builds what the model shows and then hands it to watch(). The
// fixture's destructor calls release() before it takes its tree apart, so that the model does not
// follow the teardown.
template<typename Model>
struct TestedModel
{
    ~TestedModel() { release(); }

    // Takes newModel, with a tester that fails the test at the model's first fault and a log that
    // names indexes as naming says.
    void watch(Model *newModel, CItemModelSignalLog::Naming naming = CItemModelSignalLog::ByText)
    {
        model.reset(newModel);
        tester.reset(new QAbstractItemModelTester(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        log.reset(new CItemModelSignalLog(model.get(), naming));
    }
    // The log and the tester go before the model they watch.
    void release()
    {
        log.reset();
        tester.reset();
        model.reset();
    }

    std::unique_ptr<Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<CItemModelSignalLog> log;
};

#endif // DOCMODEL_TESTSUPPORT_TESTEDMODEL_H
