/*
 * Keeps the single set of makers, built empty on first use and replaced as a whole.
 */
#include "annotation/annotitemfactory.h"

namespace {

AnnotItemFactory &factorySlot()
{
    static AnnotItemFactory factory;
    return factory;
}

} // namespace

void setAnnotItemFactory(const AnnotItemFactory &factory)
{
    factorySlot() = factory;
}

const AnnotItemFactory &annotItemFactory()
{
    return factorySlot();
}
