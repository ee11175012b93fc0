#pragma once

#include <QString>

namespace vel {

enum class OverviewContentType { tag, marker, project, board, employee };

// The common base of everything an overview tile can show.
class OverviewData {
public:
    virtual ~OverviewData() = default;
    virtual QString uid() const = 0;
    virtual QString name() const = 0;
    virtual OverviewContentType contentType() const = 0;
};

} // namespace vel
