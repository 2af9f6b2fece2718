#pragma once
// Who owns the sockets listening on a TCP port of this machine, as the kernel reports them.
// Lets a client check that a loopback port is served by its own user before it sends a secret.
#include <sys/types.h>
#include <vector>

namespace vm {

// The owners of every socket listening on the TCP port (IPv4 and IPv6); empty when there is
// none or the kernel cannot be asked (then nothing counts as ours).
std::vector<uid_t> listenerOwners(int port);

// The owners of the sockets listening on the TCP port that a connection to 127.0.0.1 can reach:
// bound to 127.0.0.1, to the IPv4 wildcard, or to the IPv6 wildcard (or its IPv4-mapped forms).
// Listeners on other addresses (127.0.0.2, ::1) never see such a connection and are left out.
std::vector<uid_t> listenerOwnersReachingLoopback(int port);

}  // namespace vm
