#pragma once

// The web half's build output, compressed and compiled into the executable by
// the asset generator (embed_assets.cpp) at build time.

#include "lib/app_context.hpp"

namespace corvane {

const EmbeddedAssets& embedded_assets();

}  // namespace corvane
