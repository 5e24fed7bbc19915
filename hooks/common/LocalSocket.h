#pragma once

#include <string>

namespace talvenor_hooks {

// A non-blocking, close-on-exec stream connection to the local socket at PATH,
// or -1. A local socket connects at once or not at all, so a peer whose backlog
// is full refuses at once instead of holding the caller.
int ConnectLocal(const std::string& path);

}  // namespace talvenor_hooks
