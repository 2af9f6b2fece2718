/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. Each operation first asks whether the
 * keyring is usable, then creates a job on the heap and hands it to runJob, which spins a local
 * event loop until the job finishes or time runs out. A refused check, an error and a timeout all
 * reach the caller as "nothing found" or false.
 */
#include "platform/keychain/QtKeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>

#include <qt6keychain/keychain.h>

#include "platform/PlatformLog.h"
#include "platform/keychain/SecretServiceGate.h"

namespace vm {
namespace {

// Starts the job and waits for it at most `bound`. The job deletes itself when it finishes,
// also when that is after the wait gave up. True when it finished in time without an error.
// `onFinished` runs only when the job finishes within the wait.
bool runJob(QKeychain::Job* job, std::chrono::milliseconds bound, QKeychain::Error* error = nullptr,
            const std::function<void(QKeychain::Job*)>& onFinished = {}) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QEventLoop loop;
  bool finished = false;
  QKeychain::Error outcome = QKeychain::OtherError;
  // The loop is the connection's context object. When the wait gives up, destroying the loop drops
  // the connection, so a job that finishes later cannot write to these dead locals.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    finished = true;
    outcome = done->error();
    if (onFinished) onFinished(done);
    loop.quit();
  });
  QTimer::singleShot(bound, &loop, &QEventLoop::quit);
  job->start();
  // A job may finish inside start(), when quit() has no running loop to end; entering the loop
  // then would wait out the whole bound. Excluding user input keeps clicks and keys from being
  // handled in the middle of this call.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (error) *error = finished ? outcome : QKeychain::OtherError;
  return finished && outcome == QKeychain::NoError;
}

}  // namespace

QtKeychainSecretStore::QtKeychainSecretStore(std::chrono::milliseconds bound, std::function<bool()> usable)
    : bound_(bound), usable_(std::move(usable)) {
  if (!usable_) {
    usable_ = [bound] { return SecretServiceGate::defaultCollectionUnlocked(QDBusConnection::sessionBus(), bound); };
  }
}

bool QtKeychainSecretStore::usable() {
  if (usable_()) return true;
  static std::atomic<bool> logged{false};
  // exchange() lets just one caller see false, so the line is logged once per process, even with
  // several threads or stores.
  if (!logged.exchange(true)) {
    PlatformLog::line(QStringLiteral(
        "glimmerpad: no unlocked keyring on the session bus; secrets are kept for this run only"));
  }
  return false;
}

std::optional<QString> QtKeychainSecretStore::read(const QString& service, const QString& account) {
  if (!usable()) return std::nullopt;
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(account);
  std::optional<QString> secret;
  auto take = [&secret](QKeychain::Job* done) {
    if (done->error() == QKeychain::NoError) {
      secret = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    }
  };
  // `take` writes to the local `secret` by reference, which holds because runJob calls it only
  // before returning.
  if (!runJob(job, bound_, nullptr, take)) return std::nullopt;
  return secret;
}

bool QtKeychainSecretStore::write(const QString& service, const QString& account, const QString& secret) {
  if (!usable()) return false;
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(account);
  job->setTextData(secret);
  return runJob(job, bound_);
}

bool QtKeychainSecretStore::remove(const QString& service, const QString& account) {
  if (!usable()) return false;
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(account);
  QKeychain::Error error = QKeychain::NoError;
  // Removing an entry that does not exist counts as success, since the result is the same. A
  // timeout reports OtherError, so it is not mistaken for this case.
  return runJob(job, bound_, &error) || error == QKeychain::EntryNotFound;
}

}  // namespace vm
