#pragma once
// The initialised Tesseract engines of the process, kept between recognitions and let go after a
// while without one: loading the models costs a few hundred milliseconds, and each engine holds
// tens of megabytes for as long as it is kept (one for each thread that read at once).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace vm {

class TesseractEngines {
 public:
  // How long engines are kept once no recognition uses them.
  static constexpr std::chrono::seconds kKeptWhileIdle{20};

  // One engine lent to one thread for one piece of work; given back when it ends.
  class Lease {
   public:
    Lease(TesseractEngines* owner, std::unique_ptr<tesseract::TessBaseAPI> api, std::string models);
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    tesseract::TessBaseAPI& api() { return *api_; }

   private:
    TesseractEngines* owner_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::string models_;
  };

  explicit TesseractEngines(std::chrono::milliseconds keptWhileIdle = kKeptWhileIdle);
  ~TesseractEngines();
  TesseractEngines(const TesseractEngines&) = delete;
  TesseractEngines& operator=(const TesseractEngines&) = delete;

  // The process's engines.
  static TesseractEngines& shared();

  // An engine with `models` ("eng", "eng+jpn"): a kept one, or a new one. Throws PlatformError
  // when the language data cannot be loaded.
  Lease lease(const std::string& models);

  // Engines kept, not lent (and those being let go).
  size_t kept() const;
  // Lets every kept engine go now and gives the freed memory back to the system; how many went.
  size_t releaseKept();

 private:
  struct Kept {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string models;
  };
  void giveBack(std::unique_ptr<tesseract::TessBaseAPI> api, std::string models);
  void releaseWhenIdle();

  const std::chrono::milliseconds keptWhileIdle_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Kept> kept_;
  int lent_ = 0;
  size_t going_ = 0;  // engines being let go
  std::chrono::steady_clock::time_point lastReturned_;
  bool stopping_ = false;
  std::thread releaser_;  // started with the first engine given back
};

}  // namespace vm
