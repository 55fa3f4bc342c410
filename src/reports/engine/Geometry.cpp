#include "reports/engine/Geometry.h"

#include <algorithm>

namespace report {

PageSize Oriented(PageSize size, Orientation orientation) {
    const double shorter = std::min(size.width, size.height);
    const double longer = std::max(size.width, size.height);
    return orientation == Orientation::Portrait ? PageSize{shorter, longer} : PageSize{longer, shorter};
}

} // namespace report
