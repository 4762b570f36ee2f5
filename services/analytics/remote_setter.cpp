/*
 * Copies the remote flag into a static field at Start and again whenever the settings report
 * completion, so the value read first stands until then.
 */
#include "services/analytics/remote_setter.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "services/sdk/remote_settings.h"

namespace md {

void RemoteSetter::Start() {
  isFailIS = sdk::RemoteSettings().GetBool("Fail_IS", false);
  // Tied to this component: the listener lapses with it.
  sdk::RemoteSettings().Completed.AddListener(
      [this](bool updated, bool changed, int response) {
        HandleRemoteSettings(updated, changed, response);
      },
      this);
}

void RemoteSetter::HandleRemoteSettings(bool, bool, int) {
  // The event's arguments are ignored; the flag is read again whatever the outcome.
  isFailIS = sdk::RemoteSettings().GetBool("Fail_IS", false);
  spdlog::info("RemoteSetter Fail_IS: {}", isFailIS ? "True" : "False");
}

MD_REGISTER(RemoteSetter) {}

}  // namespace md
