// SPDX-License-Identifier: MIT
#include <docmodel/IModelObserver.h>

// Gives each notification an empty body, so an observer overrides just the calls it needs; the
// arguments are ignored here and nothing is changed. The destructor is defined here too, and the
// compiler writes its body.
IModelObserver::~IModelObserver() = default;

void IModelObserver::beforeInsert(IModelObject *, int, int)
{ }

void IModelObserver::afterInsert(IModelObject *, int, int)
{ }

void IModelObserver::beforeRemove(IModelObject *, int, int)
{ }

void IModelObserver::afterRemove(IModelObject *, int, int)
{ }

void IModelObserver::beforeMove(IModelObject *, int, IModelObject *, int)
{ }

void IModelObserver::afterMove(IModelObject *, int, IModelObject *, int)
{ }

void IModelObserver::beforeReorder(IModelObject *)
{ }

void IModelObserver::afterReorder(IModelObject *)
{ }

void IModelObserver::objectChanged(IModelObject *, ChangeKind)
{ }

void IModelObserver::beforeReset()
{ }

void IModelObserver::afterReset()
{ }
