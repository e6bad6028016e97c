/*
 * Keeps one program-wide pointer to the installed source and answers with a static default while
 * it is null, so callers get an object either way.
 */
#include "records/LinkViewSource.h"

namespace {
class AllLinks : public LinkViewSource {
public:
    qint16 statusFilter() const override { return -1; }
    int hideInactiveDeclined() const override { return 0; }
};
LinkViewSource *g_source = nullptr;
} // namespace

void setLinkViewSource(LinkViewSource *source) { g_source = source; }

LinkViewSource *linkViewSource()
{
    static AllLinks fallback;
    return g_source ? g_source : &fallback;
}
