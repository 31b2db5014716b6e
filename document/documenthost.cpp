/*
 * Keeps the process-wide pointer to the registered host, without owning it.
 */
#include "document/documenthost.h"

namespace {

DocumentHost *g_host = nullptr;

} // namespace

void DocumentHost::setHost(DocumentHost *host)
{
    g_host = host;
}

DocumentHost *DocumentHost::host()
{
    return g_host;
}
