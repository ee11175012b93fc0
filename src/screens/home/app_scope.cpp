/*
 * Keeps the current scope as one global pointer, null until set and not owned here.
 */
#include "screens/home/app_scope.h"

namespace vel {

namespace {
AppScope *g_scope = nullptr;
}

AppScope *AppScope::current() { return g_scope; }
void AppScope::setCurrent(AppScope *scope) { g_scope = scope; }

} // namespace vel
