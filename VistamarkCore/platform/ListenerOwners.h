#pragma once
// Who owns the sockets listening on a TCP port of this machine, as the kernel reports them.
// Lets a client check that a loopback port is served by its own user before it sends a secret.
#include <sys/types.h>
#include <vector>

namespace vm {

// The owners of every socket listening on the TCP port (IPv4 and IPv6); empty when there is
// none or the kernel cannot be asked (then nothing counts as ours).
std::vector<uid_t> listenerOwners(int port);

}  // namespace vm
