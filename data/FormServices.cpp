/*
 * Finds window services by casting a component's immediate owner.
 */
#include "data/FormServices.h"

TFormServices& FormServicesOf(const core::TComponent* component) {
  // Static, so the returned reference stays valid.
  static TFormServices defaults;
  auto* services = component ? dynamic_cast<TFormServices*>(component->Owner()) : nullptr;
  return services ? *services : defaults;
}
