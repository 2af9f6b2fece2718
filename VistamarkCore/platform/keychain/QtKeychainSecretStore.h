#pragma once
// The Secret Service keyring through QtKeychain. Each call runs its job to completion on the
// calling thread (a local event loop) within `bound`; there is never a plaintext fallback.
#include <chrono>

#include "platform/SecretStore.h"

namespace vm {

class QtKeychainSecretStore : public SecretStore {
 public:
  explicit QtKeychainSecretStore(std::chrono::milliseconds bound = std::chrono::seconds(3))
      : bound_(bound) {}
  std::optional<QString> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QString& secret) override;
  bool remove(const QString& service, const QString& account) override;

 private:
  std::chrono::milliseconds bound_;
};

}  // namespace vm
