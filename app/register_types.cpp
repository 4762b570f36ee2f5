/*
 * Pulls in the service and game registrations here, so the header includes engine ones alone.
 */
#include "app/register_types.h"

#include "game/register_types.h"
#include "services/register_types.h"

namespace md {

void RegisterAllTypes() {
  RegisterEngineTypes();
  RegisterServiceTypes();
  RegisterGameTypes();
}

}  // namespace md
