#pragma once

#include "app/startup/startup_sequence.h"

namespace app {

class MyApp;

// The start-up steps of the areas that exist in this build.
StartupSteps defaultStartupSteps();
// The root view's window-bound work: what it starts, and what its disposal stops.
void wireRootView(MyApp &root);

} // namespace app
