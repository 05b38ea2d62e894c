#ifndef DOCMODEL_IPROGRESSBASE_H
#define DOCMODEL_IPROGRESSBASE_H

#include <docmodel/docmodel_export.h>

/// Progress of reading and writing: step(1) after each object record. The plain class reports
/// nothing; derive from it to show progress. The library never calls begin() or end().
class DOCMODEL_EXPORT IProgressBase
{
public:
    IProgressBase() = default;
    virtual ~IProgressBase();

    virtual void begin(int total);
    virtual void step(int count);
    virtual void end(int total);
};

#endif // DOCMODEL_IPROGRESSBASE_H
