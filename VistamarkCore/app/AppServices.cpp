/*
 * Holds the process-wide service table, built empty on first use.
 */
#include "app/AppServices.h"

namespace vm {

AppServices& AppServices::shared() {
  static AppServices instance;
  return instance;
}

}  // namespace vm
