#include <docmodel/IProgressBase.h>

IProgressBase::~IProgressBase() = default;

void IProgressBase::begin(int)
{ }

void IProgressBase::step(int)
{ }

void IProgressBase::end(int)
{ }
