#pragma once
// Reads the remote flag "Fail_IS" and publishes it in isFailIS. Nothing in the
// stage logic consults it.
#include "engine/core/component.h"

namespace md {

class RemoteSetter : public Component {
 public:
  static inline bool isFailIS = false;

  void Start() override;
  void HandleRemoteSettings(bool wasUpdatedFromServer, bool settingsChanged, int serverResponse);
};

}  // namespace md
