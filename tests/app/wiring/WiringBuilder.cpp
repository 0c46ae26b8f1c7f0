/*
 * Passes the shared context and the parent on to the base builder.
 */
#include "WiringBuilder.h"

WiringBuilder::WiringBuilder(std::shared_ptr<UIContext> context, QObject* parent)
    : standalone::UIBuilder(std::move(context), parent)
{
}

WiringBuilder::~WiringBuilder() = default;
