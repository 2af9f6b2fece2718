#include "historypanel/HistoryView.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/DirectSend.h"
#include "core/Log.h"
#include "core/PlatformPasteDriver.h"
#include "core/PlatformStrings.h"
#include "core/SendTargets.h"
#include "core/SessionNaming.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"
#include "core/TextContrast.h"
#include "historypanel/HistoryRow.h"
#include "historypanel/HistorySessionFiles.h"
#include "platform/Clipboard.h"
#include "widgets/DialogLevel.h"
#include "widgets/ToastWindow.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSessionFiles.h"
#include "history/ThumbnailMemo.h"
#include "recording/media/GIFExporter.h"

namespace vm {
namespace {

constexpr double kToastSeconds = 4.0;

// The dark look the panel has whatever the desktop's theme.
QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(30, 30, 32));
  palette.setColor(QPalette::Base, QColor(30, 30, 32));
  palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
  palette.setColor(QPalette::Text, QColor(235, 235, 240));
  palette.setColor(QPalette::PlaceholderText, QColor(152, 152, 160));
  palette.setColor(QPalette::Button, QColor(50, 50, 54));
  palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
  // What the style draws frames, fields and selections of the panel's dialogs with.
  palette.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
  palette.setColor(QPalette::Light, QColor(75, 75, 80));
  palette.setColor(QPalette::Midlight, QColor(62, 62, 66));
  palette.setColor(QPalette::Mid, QColor(44, 44, 47));
  palette.setColor(QPalette::Dark, QColor(20, 20, 22));
  palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
  palette.setColor(QPalette::Highlight, QColor(10, 100, 220));
  palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  palette.setColor(QPalette::ToolTipBase, QColor(50, 50, 54));
  palette.setColor(QPalette::ToolTipText, QColor(235, 235, 240));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 136));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 136));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 136));
  return palette;
}

// A centred line in the panel's secondary text colour, faded to `opacity` but never below
// 4.5:1 against `background`, where it is drawn; long texts wrap.
QLabel* label(const QString& text, double pointSize, QFont::Weight weight, double opacity, const QColor& background) {
  auto* result = new QLabel(text);
  QFont font = result->font();
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  result->setFont(font);
  // From the panel's own palette: the label is made before it sits on the panel.
  QPalette palette = darkPalette();
  QColor color = palette.color(QPalette::PlaceholderText);
  color.setAlphaF(float(opacity));
  palette.setColor(QPalette::WindowText, TextContrast::readable(color, background));
  result->setPalette(palette);
  result->setAlignment(Qt::AlignCenter);
  result->setWordWrap(true);
  return result;
}

QCoro::Task<> runSend(QPointer<HistoryView> view, std::shared_ptr<const HistoryItem> sent,
                      std::shared_ptr<const SendTarget> chosen, std::shared_ptr<PasteDriver> driver,
                      const StorageManager& storage) {
  const HistoryItem& item = *sent;
  const SendTarget& target = *chosen;
  const QString dir = storage.displayPath(item.sessionDir);
  const QStringList names = HistorySessionFiles::entryNames(item.sessionDir);
  const auto info = HistorySessionFiles::parseRegionInfo(item.sessionDir);

  // Labels follow the images that were read, so that a skipped file does not shift them.
  std::vector<QImage> images;
  QStringList labels;
  std::vector<std::optional<QString>> apps;
  for (const QString& name : HistorySessionFiles::regionFiles(names)) {
    const SessionFile::Read file = SessionFile::read(item.sessionDir, name, SessionFile::Kind::picture);
    if (!file) {
      Log::line(QStringLiteral("glimmerpad: History send skips %1: %2").arg(name, SessionFile::failureText(file, name)));
      continue;
    }
    // Null when not an image, or larger than a capture can be: its paste is empty.
    images.push_back(SessionFile::decodeImage(file.bytes).value_or(QImage()));
    const auto found = info.find(HistorySessionFiles::regionIndex(name));
    labels.append(found == info.end() ? QString() : found->second.label);
    apps.push_back(found == info.end() ? QString() : found->second.app);
  }
  if (images.empty()) co_return;

  std::optional<QString> metadata;
  if (target.kind == SendTargetKind::ai)
    metadata = DirectSend::resendMetadataText(labels, apps, dir, HistorySessionFiles::displayFiles(names), target);

  if (view && view->hidePanel) view->hidePanel();
  const QImage firstImage = images.front();
  QCoro::Task<SendOutcome> sending = DirectSend::send(std::move(images), metadata, target, driver);
  const SendOutcome outcome = co_await sending;

  if (outcome.activated) {
    ToastWindow::showRich(QStringLiteral("Sent ") + QString::number(outcome.sentCount) +
                              QStringLiteral(" region(s) → ") + target.name,
                          metadata ? QStringLiteral("Images + metadata pasted") : QStringLiteral("Image(s) pasted"),
                          QStringLiteral("paperplane.fill"), kToastSeconds);
  } else {
    // The desktop clipboard holds one thing: the metadata text, which names every file, when
    // there is one, else the first image.
    auto clipboard = Clipboard::shared();
    clipboard->clear();
    if (metadata)
      clipboard->setText(*metadata);
    else
      clipboard->setImage(firstImage);
    ToastWindow::showRich(QStringLiteral("Couldn't reach ") + target.name,
                          metadata ? QStringLiteral("Metadata on clipboard") : QStringLiteral("Image on clipboard"),
                          QStringLiteral("exclamationmark.triangle.fill"), kToastSeconds);
  }
  if (view) emit view->sendFinished();
}

struct ExportOutcome {
  std::optional<GIFExporter::ExportResult> result;
  QString error;
  bool cancelled = false;
};

QCoro::Task<> runExport(QPointer<HistoryView> view, std::shared_ptr<const HistoryItem> exported,
                        const StorageManager& storage) {
  const HistoryItem& item = *exported;
  const QString dir = item.sessionDir;
  // Quitting stops the export at its next frame, so the application does not wait for it.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  QMetaObject::Connection quitting;
  if (QCoreApplication* app = QCoreApplication::instance())
    quitting = QObject::connect(app, &QCoreApplication::aboutToQuit, [cancelled] { cancelled->store(true); });
  // Named before it is awaited: GCC 12 mishandles temporaries that live across a co_await.
  QFuture<ExportOutcome> exporting = QtConcurrent::run([dir, cancelled]() -> ExportOutcome {
    try {
      GIFExporter::Options options;
      options.cancelled = cancelled.get();
      return {GIFExporter::exportGIF(dir, 640, 10, options), {}};
    } catch (const GIFExporter::Cancelled&) {
      return {std::nullopt, {}, true};
    } catch (const GIFExporter::GIFError& error) {
      return {std::nullopt, error.errorDescription()};
    } catch (const std::exception& error) {
      return {std::nullopt, QString::fromUtf8(error.what())};
    }
  });
  const ExportOutcome outcome = co_await exporting;
  QObject::disconnect(quitting);
  // An export that fails at once would otherwise end inside exportGIF itself; the outcome always
  // arrives on a later turn of the event loop, so the caller sees the export running first.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (view) view->exportEnded();
  if (outcome.cancelled) {
    Log::line(QStringLiteral("glimmerpad: GIF export of %1 cancelled").arg(item.id));
  } else if (outcome.result) {
    const QString size =
        QLocale::system().formattedDataSize(outcome.result->fileSizeBytes, 1, QLocale::DataSizeSIFormat);
    auto clipboard = Clipboard::shared();
    clipboard->clear();
    clipboard->setText(storage.displayPath(outcome.result->gifURL));
    ToastWindow::showRich(QStringLiteral("GIF exported (") + QString::number(outcome.result->frameCount) +
                              QStringLiteral(" frames, ") + size + QStringLiteral(")"),
                          QStringLiteral("Path copied to clipboard"), QStringLiteral("checkmark.circle.fill"),
                          kToastSeconds);
  } else {
    Log::line(QStringLiteral("glimmerpad: GIF export of %1 failed: %2").arg(item.id, outcome.error));
    ToastWindow::showRich(QStringLiteral("GIF export failed"), outcome.error, QStringLiteral("xmark.circle.fill"),
                          kToastSeconds);
  }
  if (view) emit view->exportFinished();
}

}  // namespace

// --- listing and loading ---

std::optional<HistoryView::FolderListing> HistoryView::listSessionFolders(const QString& sessionsDir) {
  const QByteArray root = QFile::encodeName(sessionsDir);
  DIR* dir = ::opendir(root.constData());
  if (!dir) return std::nullopt;
  FolderListing listing;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) continue;  // links (`latest`) and files are not sessions
    listing.names.insert(QFile::decodeName(entry->d_name));
    const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    listing.newest = std::max(listing.newest, modified);
  }
  ::closedir(dir);
  return listing;
}

HistoryView::LoadResult HistoryView::scan(const QString& sessionsDir) {
  // Thumbnails decoded by earlier scans, scaled once to the card's width so painting a card
  // only copies pixels. A recording touches its folder every few seconds; the reloads that
  // follow then decode nothing that did not change.
  static ThumbnailMemo thumbnails([](const QImage& image) {
    return image.width() > kCardWidth ? image.scaledToWidth(kCardWidth, Qt::SmoothTransformation) : image;
  });
  LoadResult result;
  // Listed before the scan: a folder that appears in between is new to the next poll.
  result.listing = listSessionFolders(sessionsDir).value_or(FolderListing{});
  result.items =
      HistoryItem::loadAll(sessionsDir, kLimit, [](const QString& dir) { return thumbnails.load(dir); });
  QSet<QString> shown;
  for (const HistoryItem& item : result.items) shown.insert(item.sessionDir);
  thumbnails.keepOnly(shown);
  return result;
}

HistoryView::HistoryView(StorageManager& storage, SendTargets& sendTargets, QWidget* parent)
    : QWidget(parent), storage_(storage), sendTargets_(sendTargets) {
  setFixedSize(380, 680);
  setPalette(darkPalette());
  setAutoFillBackground(true);

  pages_ = new QStackedLayout(this);

  auto* loading = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loading);
  auto* spinner = new QProgressBar;
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  pages_->addWidget(loading);

  auto* empty = new QWidget;
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->setSpacing(8);
  emptyLayout->addStretch();
  const QColor panel = darkPalette().color(QPalette::Window);
  emptyLayout->addWidget(label(QStringLiteral("No screenshots yet"), 14, QFont::Medium, 1.0, panel));
  QLabel* hint = label(PlatformStrings::historyEmptyHint(), 12, QFont::Normal, 0.7, panel);
  // Too long for one line of the list: broken after its comma rather than before its last word.
  if (hint->fontMetrics().horizontalAdvance(hint->text()) > width() - 20)
    hint->setText(hint->text().replace(QStringLiteral(", "), QStringLiteral(",\n")));
  emptyLayout->addWidget(hint);
  emptyLayout->addStretch();
  pages_->addWidget(empty);

  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  // The hint stays above the scrolling cards.
  const QColor bandColour(40, 40, 43);
  auto* header = label(QStringLiteral("Click to copy data  ·  Right-click for more options"), 10, QFont::Medium, 0.7,
                       bandColour);
  header->setContentsMargins(0, 5, 0, 5);
  QPalette band = header->palette();
  band.setColor(QPalette::Window, bandColour);
  header->setPalette(band);
  header->setAutoFillBackground(true);
  listLayout->addWidget(header);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listContent_ = new QWidget;
  cards_ = new QVBoxLayout(listContent_);
  cards_->setContentsMargins(4, 0, 4, 4);
  cards_->setSpacing(6);
  cards_->addStretch();
  scroll->setWidget(listContent_);
  listLayout->addWidget(scroll);
  pages_->addWidget(list);
  pages_->setCurrentIndex(int(Page::loading));

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(kRefreshMs);
  connect(refreshTimer_, &QTimer::timeout, this, &HistoryView::checkForNewItems);
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (isVisible()) checkForNewItems();
  });

  QTimer::singleShot(0, this, &HistoryView::loadItems);
}

// A scan outliving the list would read the sessions folder while the list's owner replaces it.
HistoryView::~HistoryView() {
  for (QFuture<LoadResult>& scanning : scans_) scanning.waitForFinished();
}

void HistoryView::loadItems() {
  // One scan at a time: scans that pile up behind one held by a slow file would take every
  // worker thread. A request meanwhile is kept and runs once the running scan is shown.
  if (scanRunning_) {
    rescanPending_ = true;
    return;
  }
  scanRunning_ = true;
  const int generation = ++loadsStarted_;
  QFuture<LoadResult> scanning = QtConcurrent::run(&HistoryView::scan, storage_.sessionsDir());
  scans_.removeIf([](const QFuture<LoadResult>& f) { return f.isFinished(); });
  scans_.append(scanning);
  auto* watcher = new QFutureWatcher<LoadResult>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    scanRunning_ = false;
    publish(watcher->result(), generation);
    watcher->deleteLater();
    if (rescanPending_) {
      rescanPending_ = false;
      loadItems();
    }
  });
  watcher->setFuture(scanning);
}

void HistoryView::publish(LoadResult result, int generation) {
  // A scan that started before the one already shown would bring back older state.
  if (generation < publishedGeneration_) return;
  publishedGeneration_ = generation;
  items_ = std::move(result.items);
  knownIds_.clear();
  for (const HistoryItem& item : items_) knownIds_.insert(item.id);
  knownFolders_ = std::move(result.listing.names);
  newestContentStamp_ = result.listing.newest;
  isLoading_ = false;
  rebuildRows();
  watchSessionsFolder();
  emit itemsPublished();
}

// The poll runs while the list is on screen; a list shown again looks at once.
void HistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!isLoading_) checkForNewItems();
  refreshTimer_->start();
}

void HistoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refreshTimer_->stop();
}

void HistoryView::checkForNewItems() {
  const auto listing = listSessionFolders(storage_.sessionsDir());
  if (!listing) return;
  if (listing->names != knownFolders_ || listing->newest > newestContentStamp_) loadItems();
}

void HistoryView::watchSessionsFolder() {
  const QString folder = storage_.sessionsDir();
  if (watcher_->directories() == QStringList{folder}) return;
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (QFileInfo::exists(folder)) watcher_->addPath(folder);
}

bool HistoryView::isSettled() const {
  return !scanRunning_ && !rescanPending_ && publishedGeneration_ == loadsStarted_ &&
         std::all_of(scans_.begin(), scans_.end(), [](const QFuture<LoadResult>& f) { return f.isFinished(); });
}

HistoryView::Page HistoryView::page() const { return Page(pages_->currentIndex()); }

std::vector<HistoryRow*> HistoryView::rows() const { return rowOrder_; }

// --- cards ---

void HistoryView::rebuildRows() {
  pages_->setCurrentIndex(int(items_.empty() ? Page::empty : Page::list));
  std::map<QString, HistoryRow*> kept;
  std::vector<HistoryRow*> order;
  for (const HistoryItem& item : items_) {
    if (kept.count(item.id)) continue;
    HistoryRow* row = nullptr;
    if (auto found = rowsById_.find(item.id); found != rowsById_.end()) {
      row = found->second;
      rowsById_.erase(found);
    } else {
      row = new HistoryRow(item, false, {}, listContent_);
    }
    kept[item.id] = row;
    order.push_back(row);
  }
  // Later, not now: the card may be delivering its own click or menu entry right now.
  for (auto& [id, row] : rowsById_) {
    cards_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  rowsById_ = std::move(kept);
  rowOrder_ = std::move(order);

  for (int i = 0; i < int(rowOrder_.size()); ++i) {
    cards_->removeWidget(rowOrder_[size_t(i)]);
    cards_->insertWidget(i, rowOrder_[size_t(i)]);
  }
  refreshRowStates();
  cards_->activate();
}

void HistoryView::refreshRowStates() {
  for (const HistoryItem& item : items_) {
    auto found = rowsById_.find(item.id);
    if (found == rowsById_.end()) continue;
    HistoryRow::Actions actions;
    actions.onTap = [this, item] { copyToClipboard(item); };
    actions.onRightClick = [this, item] { openInFileManager(item); };
    if (item.type == HistoryItem::ItemType::recording && item.hasMP4)
      actions.onExportGIF = [this, item] { exportGIF(item); };
    actions.onDelete = [this, item] { deleteItem(item); };
    actions.onSend = [this, item](const SendTarget& target) { sendToChatApp(item, target); };
    actions.sendTargets = [this] {
      return sendTargets_.featureEnabled() ? sendTargets_.runningTargetsOrdered() : std::vector<SendTarget>{};
    };
    actions.onCopyImage = [this, item] { copyImageToClipboard(item); };
    actions.onRename = [this, item] { renameItem(item); };
    actions.onReopen = [this, item] { reopenOnScreen(item); };
    found->second->update(item, copiedId_ && *copiedId_ == item.id, std::move(actions));
  }
}

// --- copy ---

void HistoryView::copyToClipboard(HistoryItem item) {
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  clipboard->setText(HistorySessionFiles::copyText(item, storage_));
  copiedId_ = item.id;
  refreshRowStates();
  QTimer::singleShot(kCopiedMs, this, [this, id = item.id] {
    if (copiedId_ != id) return;  // a later copy keeps its own look
    copiedId_.reset();
    refreshRowStates();
  });
}

void HistoryView::copyImageToClipboard(const HistoryItem& item) {
  const auto path = HistorySessionFiles::imageToCopy(item);
  if (!path) return;
  const QFileInfo file(*path);
  const QImage image = SessionFile::readImage(file.path(), file.fileName()).value_or(QImage());
  if (image.isNull()) return;
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  clipboard->setImage(image);
  ToastWindow::showRich(QStringLiteral("Image copied"), PlatformStrings::pasteShortcut() + QStringLiteral(" to paste anywhere"),
                        QStringLiteral("doc.on.clipboard.fill"), kToastSeconds);
}

// --- send ---

void HistoryView::sendToChatApp(const HistoryItem& item, const SendTarget& target) {
  auto driver = makePasteDriver ? makePasteDriver() : std::make_shared<PlatformPasteDriver>(0.8, 0.4);
  runSend(QPointer<HistoryView>(this), std::make_shared<const HistoryItem>(item),
          std::make_shared<const SendTarget>(target), std::move(driver), storage_);
}

// --- export, rename, delete, reopen, show ---

void HistoryView::exportGIF(const HistoryItem& item) {
  if (exportingGIFId_) {  // one export at a time
    ToastWindow::showRich(QStringLiteral("A GIF export is already running"),
                          QStringLiteral("Try again when it has finished"),
                          QStringLiteral("gearshape.arrow.triangle.2.circlepath"), kToastSeconds);
    return;
  }
  exportingGIFId_ = item.id;
  ToastWindow::showRich(QStringLiteral("Exporting GIF..."), QStringLiteral("This may take a moment"),
                        QStringLiteral("gearshape.arrow.triangle.2.circlepath"), kToastSeconds);
  runExport(QPointer<HistoryView>(this), std::make_shared<const HistoryItem>(item), storage_);
}

HistoryView::RenameResult HistoryView::renameSession(const QString& sessionDir, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return RenameResult::unchanged;
  const QString manifest = QStringLiteral("SESSION.md");
  const std::optional<QString> text = SessionFile::readText(sessionDir, manifest, SessionFile::Kind::manifest);
  if (!text) return RenameResult::unreadable;
  if (!SessionFile::write(sessionDir, manifest, SessionNaming::setName(*text, trimmed).toUtf8()))
    return RenameResult::writeFailed;
  return RenameResult::renamed;
}

std::optional<QString> HistoryView::askNameWithDialog(QWidget* parent, const HistoryItem& item) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Rename session"));
  // Dark like the panel it belongs to, above it, and of the one size its content needs (the
  // window manager then offers no maximise button).
  dialog.setPalette(darkPalette());
  dialog.setAutoFillBackground(true);
  DialogLevel::aboveFloatingPanels(dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* message = new QLabel(QStringLiteral("<b>Rename session</b>"));
  layout->addWidget(message);
  layout->addWidget(new QLabel(QStringLiteral("Give this session a name (shown in History).")));
  auto* field = new QLineEdit(item.name.value_or(QString()));
  field->setPlaceholderText(item.appName);
  field->setFixedSize(260, 24);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->text();
}

void HistoryView::renameItem(const HistoryItem& item) {
  const auto name = askName ? askName(item) : askNameWithDialog(this, item);
  if (!name) return;
  switch (renameSession(item.sessionDir, *name)) {
    case RenameResult::unchanged:
    case RenameResult::unreadable:
      return;
    case RenameResult::writeFailed:
      Log::line(QStringLiteral("glimmerpad: could not write the new name of session %1").arg(item.id));
      ToastWindow::showRich(QStringLiteral("Couldn't rename"), QStringLiteral("The session's manifest could not be written"),
                            QStringLiteral("xmark.circle.fill"), kToastSeconds);
      break;
    case RenameResult::renamed:
      break;
  }
  loadItems();
}

void HistoryView::deleteItem(HistoryItem item) {
  if (!storage_.trashSession(item.sessionDir)) {
    // Still there: the Trash refused it (the reason is in the log), so do not suggest it is gone.
    const bool stillThere = QFileInfo(item.sessionDir).isDir();
    ToastWindow::showRich(QStringLiteral("Couldn't delete"),
                          stillThere ? QStringLiteral("It could not be moved to the Trash")
                                     : QStringLiteral("The item may have already been removed"),
                          QStringLiteral("xmark.circle.fill"), kToastSeconds);
    return;
  }
  std::erase_if(items_, [&](const HistoryItem& listed) { return listed.id == item.id; });
  knownIds_.remove(item.id);
  knownFolders_.remove(item.id);
  rebuildRows();
  ToastWindow::showRich(QStringLiteral("Moved to Trash"), item.appName, QStringLiteral("trash"), kToastSeconds);
}

void HistoryView::reopenOnScreen(const HistoryItem& item) {
  if (hidePanel) hidePanel();
  const QString failed = QStringLiteral("Couldn't open that session for drawing");
  const SessionFile::Read record =
      SessionFile::read(item.sessionDir, PresentSessionFiles::record(), SessionFile::Kind::record);
  std::optional<PresentSessionBundle> bundle;
  QString error;
  if (record) bundle = PresentSessionBundle::decode(record.bytes, &error);
  else error = SessionFile::failureText(record, PresentSessionFiles::record());
  if (bundle) {
    // A record may only name pictures inside its own folder.
    for (const StrokeRecord& stroke : bundle->strokes) {
      if (stroke.imageFile && !PresentSessionFiles::storedFilePath(item.sessionDir, *stroke.imageFile)) {
        error = QStringLiteral("picture name leaves the session folder: ") + *stroke.imageFile;
        bundle.reset();
        break;
      }
    }
  }
  if (!bundle) {
    Log::line(QStringLiteral("glimmerpad: cannot reopen session %1: %2").arg(item.id, error));
    ToastWindow::showRich(failed, std::nullopt, std::nullopt, kToastSeconds);
    return;
  }
  if (!presentSessions) {
    ToastWindow::showRich(failed, QStringLiteral("Present and draw is not part of this build"), std::nullopt,
                          kToastSeconds);
    return;
  }
  presentSessions->load(*bundle, item.sessionDir, false);
}

void HistoryView::openInFileManager(const HistoryItem& item) {
  const QString folder = item.sessionDir;
  auto failed = [folder, shown = storage_.displayPath(folder)] {
    Log::line(QStringLiteral("glimmerpad: could not open %1 in the file manager").arg(folder));
    ToastWindow::showRich(QStringLiteral("Couldn't open ") + PlatformStrings::fileManager(), shown,
                          QStringLiteral("xmark.circle.fill"), kToastSeconds);
  };
  if (!openFolder) return failed();
  openFolder(folder, [view = QPointer<HistoryView>(this), failed](bool opened) {
    if (!opened && view) failed();
  });
}

}  // namespace vm
