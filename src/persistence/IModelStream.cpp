// SPDX-License-Identifier: MIT
#include <docmodel/IModelStream.h>

// Without an override, a failure set through setFailed() is not remembered.
bool IModelStream::isFailed() const
{
    return false;
}

void IModelStream::setFailed()
{ }
