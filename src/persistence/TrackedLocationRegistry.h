#ifndef DOCMODEL_TRACKEDLOCATIONREGISTRY_H
#define DOCMODEL_TRACKEDLOCATIONREGISTRY_H

class IModelObject;

namespace DocModel {

// Called as a tracked object is deleted: the locations that follow it resolve to nothing now.
void forgetTracked(const IModelObject *object);

} // namespace DocModel

#endif // DOCMODEL_TRACKEDLOCATIONREGISTRY_H
