#include "settings/SettingsWindow.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TextContrast.h"
#include "settings/AgentTab.h"
#include "settings/GeneralTab.h"
#include "settings/RecordingTab.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"
#include "settings/StorageTab.h"
#include "settings/SupportTab.h"

namespace vm {
namespace {

// Every tab scrolls when its content is taller than the window.
QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace

SettingsWindow::SettingsWindow(std::unique_ptr<SettingsForm> form, SettingsPrompts& prompts,
                               KeyboardShortcuts& shortcuts, QWidget* parent)
    : QWidget(parent, Qt::Window), form_(std::move(form)) {
  setWindowTitle(QStringLiteral("Glimmerpad Settings"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setObjectName(QStringLiteral("settings-window"));
  // Captions, hints and statuses are drawn in the placeholder colour, which the style makes too
  // faint for text a person must read: darkened (or lightened) to 4.5:1 both on the window and on
  // the tab pages, which the style draws a shade off the button colour.
  QPalette readable = palette();
  QColor caption = readable.color(QPalette::PlaceholderText);
  for (const QColor& behind : {readable.color(QPalette::Window), readable.color(QPalette::Button).lighter(125),
                               readable.color(QPalette::Button).darker(110)}) {
    caption = TextContrast::readable(caption, behind, TextContrast::kSmallText + 0.2);
  }
  readable.setColor(QPalette::PlaceholderText, caption);
  setPalette(readable);

  tabs_ = new QTabWidget;
  general_ = new GeneralTab(*form_, shortcuts);
  recording_ = new RecordingTab(*form_);
  agent_ = new AgentTab(*form_);
  storage_ = new StorageTab(*form_, prompts);
  tabs_->addTab(scrolling(general_), SettingsLayout::icon(QStringLiteral("gearshape")), QStringLiteral("General"));
  tabs_->addTab(scrolling(recording_), SettingsLayout::icon(QStringLiteral("record.circle")),
                QStringLiteral("Recording"));
  tabs_->addTab(scrolling(agent_), SettingsLayout::icon(QStringLiteral("terminal")), QStringLiteral("AI Agent"));
  tabs_->addTab(scrolling(storage_), SettingsLayout::icon(QStringLiteral("folder")), QStringLiteral("Storage"));
  tabs_->addTab(scrolling(new SupportTab(*form_)), SettingsLayout::icon(QStringLiteral("questionmark.circle")),
                QStringLiteral("Support"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  resize(520, 600);

  // Escape and Ctrl+W close the window, as they do for the desktop's own settings dialogs.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
  connect(form_.get(), &SettingsForm::changed, this, &SettingsWindow::sync);
  form_->reclaimWindow = [this] { bringToFront(); };
}

SettingsWindow::~SettingsWindow() {
  form_->reclaimWindow = nullptr;
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshed_) return;
  refreshed_ = true;
  form_->refreshStats();
}

void SettingsWindow::bringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void SettingsWindow::sync() {
  general_->sync();
  recording_->sync();
  agent_->sync();
  storage_->sync();
}

}  // namespace vm
