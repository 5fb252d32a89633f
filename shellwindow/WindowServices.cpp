/*
 * Keeps one copy of the service pointers for the whole run and opens child windows through it,
 * doing nothing while openChildWindow is null.
 */
#include "shellwindow/WindowServices.h"

namespace {

WindowServices services;

}  // namespace

const WindowServices& Services() { return services; }
void SetWindowServices(const WindowServices& newServices) { services = newServices; }

void OpenChildWindowFor(const nlohmann::json& params, std::int32_t openerNumber,
                        ShellWindow& requester) {
  if (const auto open = Services().openChildWindow) open(params, openerNumber, requester);
}
