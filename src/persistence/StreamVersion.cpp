// SPDX-License-Identifier: MIT
#include <docmodel/StreamVersion.h>

#include <docmodel/IModelStream.h>

// The parts of -1 make a default version sort below 0.0.0 and so below any version without
// negative parts.
CStreamVersion::CStreamVersion()
    : m_major(-1)
    , m_minor(-1)
    , m_patch(-1)
{ }

CStreamVersion::CStreamVersion(int major, int minor, int patch)
    : m_major(major)
    , m_minor(minor)
    , m_patch(patch)
{ }

// A patch of 0 makes the version 2.3 equal to 2.3.0.
CStreamVersion::CStreamVersion(int major, int minor)
    : m_major(major)
    , m_minor(minor)
    , m_patch(0)
{ }

CStreamVersion::~CStreamVersion() = default;

// Takes the parts in the order write() puts them; whether the read succeeded is for the caller to
// ask the stream.
void CStreamVersion::read(IModelStream *stream)
{
    *stream >> m_major >> m_minor >> m_patch;
}

void CStreamVersion::write(IModelStream *stream) const
{
    *stream << m_major << m_minor << m_patch;
}

QString CStreamVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
}

// The first part that differs decides, compared as a number: 1.9.5 is below 1.10.0 because 9 is
// below 10, and the patch is not looked at.
bool CStreamVersion::operator<(const CStreamVersion &other) const
{
    if (m_major != other.m_major)
        return m_major < other.m_major;
    if (m_minor != other.m_minor)
        return m_minor < other.m_minor;
    return m_patch < other.m_patch;
}

// Built on operator< like the other comparisons, so a change of the order there carries over to
// them.
bool CStreamVersion::operator==(const CStreamVersion &other) const
{
    return !(*this < other) && !(other < *this);
}

bool CStreamVersion::operator!=(const CStreamVersion &other) const
{
    return *this < other || other < *this;
}

bool CStreamVersion::operator>(const CStreamVersion &other) const
{
    return other < *this;
}

bool CStreamVersion::operator<=(const CStreamVersion &other) const
{
    return !(other < *this);
}

bool CStreamVersion::operator>=(const CStreamVersion &other) const
{
    return !(*this < other);
}
