// SPDX-License-Identifier: MIT
#include <docmodel/IProgressBase.h>

IProgressBase::~IProgressBase() = default;

void IProgressBase::begin(int)
{ }

void IProgressBase::step(int)
{ }

void IProgressBase::end(int)
{ }

void IProgressBase::progressed(qint64, qint64)
{ }

// A reporter that does not override this lets the work it watches run on.
bool IProgressBase::wasCanceled() const
{
    return false;
}
