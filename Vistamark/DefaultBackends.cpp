/*
 * Registers the factories that make the clipboard, the secret store and text recognition, beside
 * the X11 set, and joins the platform's log to the application's. It has to run before other code
 * asks for one of these services.
 */
#include "DefaultBackends.h"

#include <memory>

#include "core/Log.h"
#include "platform/Clipboard.h"
#include "platform/PlatformLog.h"
#include "platform/SecretStore.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/keychain/QtKeychainSecretStore.h"
#include "platform/qt/QtClipboard.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"
#include "platform/x11/X11Backends.h"

namespace vm {

void installDefaultBackends() {
  installX11Backends();
  Clipboard::setFactory([] { return std::make_shared<QtClipboard>(); });
  SecretStore::setFactory([] { return std::make_shared<QtKeychainSecretStore>(); });
  TextRecognitionEngine::setFactory([] { return std::make_shared<TesseractTextRecognitionEngine>(); });
  // The backends' diagnostics join the application's own log.
  PlatformLog::setSink([](const QString& line) { Log::line(line); });
}

}  // namespace vm
