// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TRACKEDLOCATIONDATA_H
#define DOCMODEL_TRACKEDLOCATIONDATA_H

#include <docmodel/TrackedLocation.h>

#include <QtCore/QtGlobal>

// One per object that records hold, shared by the copies of its CTrackedLocation. The object
// points back at it (IModelObject::m_bookkeeping), so finding it costs no lookup, and clears it
// when it is deleted.
struct CTrackedLocation::Data
{
    IModelObject *object;
    qint32 references;
};

#endif // DOCMODEL_TRACKEDLOCATIONDATA_H
