#include "platform/tesseract/TesseractEngines.h"

#include <QString>
#include <tesseract/baseapi.h>

#include "platform/AllocatorPolicy.h"
#include "platform/PlatformError.h"
#include "platform/ThreadName.h"

namespace vm {
namespace {

// Engines are started one at a time: Tesseract keeps some settings (where its chatter goes) and
// its cache of dictionaries for the whole process, and changing them is not safe while another
// thread starts an engine or reads.
std::mutex& engineStartMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<tesseract::TessBaseAPI> startEngine(const std::string& models) {
  const std::lock_guard lock(engineStartMutex());
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, models.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw PlatformError(QStringLiteral("Tesseract could not load the language data \"%1\"")
                            .arg(QString::fromStdString(models)));
  }
  // Keep Tesseract's own chatter off standard error, which carries our log lines. The setting is
  // the process's: written once, as other threads may be reading it while they recognise.
  std::string debugFile;
  if (!api->GetVariableAsString("debug_file", &debugFile) || debugFile != "/dev/null") {
    api->SetVariable("debug_file", "/dev/null");
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return api;
}

}  // namespace

TesseractEngines::Lease::Lease(TesseractEngines* owner, std::unique_ptr<tesseract::TessBaseAPI> api, std::string models)
    : owner_(owner), api_(std::move(api)), models_(std::move(models)) {}

TesseractEngines::Lease::Lease(Lease&& other) noexcept
    : owner_(other.owner_), api_(std::move(other.api_)), models_(std::move(other.models_)) {}

TesseractEngines::Lease::~Lease() {
  if (api_) owner_->giveBack(std::move(api_), std::move(models_));
}

TesseractEngines::TesseractEngines(std::chrono::milliseconds keptWhileIdle) : keptWhileIdle_(keptWhileIdle) {}

TesseractEngines::~TesseractEngines() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (releaser_.joinable()) releaser_.join();
}

TesseractEngines& TesseractEngines::shared() {
  static TesseractEngines engines;
  return engines;
}

TesseractEngines::Lease TesseractEngines::lease(const std::string& models) {
  {
    const std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->models != models) continue;
      auto api = std::move(it->api);
      kept_.erase(it);
      ++lent_;
      return Lease(this, std::move(api), models);
    }
    ++lent_;
  }
  try {
    return Lease(this, startEngine(models), models);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    --lent_;
    throw;
  }
}

void TesseractEngines::giveBack(std::unique_ptr<tesseract::TessBaseAPI> api, std::string models) {
  {
    const std::lock_guard lock(mutex_);
    --lent_;
    lastReturned_ = std::chrono::steady_clock::now();
    kept_.push_back({std::move(api), std::move(models)});
    if (!releaser_.joinable() && !stopping_) releaser_ = std::thread([this] { releaseWhenIdle(); });
  }
  changed_.notify_all();
}

size_t TesseractEngines::kept() const {
  const std::lock_guard lock(mutex_);
  return kept_.size() + going_;
}

size_t TesseractEngines::releaseKept() {
  std::vector<Kept> going;
  {
    const std::lock_guard lock(mutex_);
    going.swap(kept_);
    going_ += going.size();
  }
  const size_t count = going.size();
  if (count > 0) {
    {
      // The engines were started and read on the workers, so their memory is in the workers'
      // heaps, and what they free ends at those heaps' free tops. A trim hands back the free
      // pages inside a heap but leaves the top of a thread's heap (about 5 MiB for each thread
      // that read); only a free shortens it, and only below the trim threshold, which the chosen
      // settings keep high. So the engines go while freed memory goes back at once.
      const AllocatorPolicy::ReturnFreedMemory returning;
      going.clear();
      // The dictionaries the engines shared stay in Tesseract's cache until asked to go (those of
      // engines still lent stay).
      const std::lock_guard lock(engineStartMutex());
      tesseract::TessBaseAPI::ClearPersistentCache();
    }
    AllocatorPolicy::releaseFreePages();
  }
  const std::lock_guard lock(mutex_);
  going_ -= count;
  return count;
}

// Waits until engines have been kept, none lent, for `keptWhileIdle_`, and lets them go.
void TesseractEngines::releaseWhenIdle() {
  nameThisThread("ocr-engines");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (kept_.empty() || lent_ > 0) {
      changed_.wait(lock);
      continue;
    }
    const auto due = lastReturned_ + keptWhileIdle_;
    if (std::chrono::steady_clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    lock.unlock();
    releaseKept();
    lock.lock();
  }
}

}  // namespace vm
